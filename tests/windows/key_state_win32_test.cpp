// On Windows the key state asks the keyboard itself: keys pressed through SendInput, the way a
// user's keys arrive, show in it, and the state fed by the window is not consulted.
#include <gtest/gtest.h>

#include <windows.h>

#include "ports/key_state.h"

namespace kestrova {
namespace {

bool send(WORD virtualKey, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return SendInput(1, &input, sizeof(INPUT)) == 1;
}

TEST(SystemKeyState, AsksTheKeyboard) {
    TrackedKeyState fed;
    const auto keys = makeSystemKeyState(fed);
    ASSERT_NE(keys, nullptr);

    const struct {
        Key key;
        WORD virtualKey;
    } cases[] = {{Key::Alt, VK_MENU},
                 {Key::Alt, VK_RMENU}, // either Alt key is Alt
                 {Key::O, 'O'},
                 {Key::Enter, VK_RETURN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.virtualKey);
        EXPECT_FALSE(keys->query(c.key));

        ASSERT_TRUE(send(c.virtualKey, true));
        EXPECT_TRUE(keys->query(c.key));
        EXPECT_TRUE(keys->query(c.key)); // still held
        ASSERT_TRUE(send(c.virtualKey, false));
        EXPECT_FALSE(keys->query(c.key));

        // A tap between two queries shows once.
        ASSERT_TRUE(send(c.virtualKey, true));
        ASSERT_TRUE(send(c.virtualKey, false));
        EXPECT_TRUE(keys->query(c.key));
        EXPECT_FALSE(keys->query(c.key));
    }

    // The window's own key events are for systems that cannot ask the keyboard.
    fed.press(Key::O);
    EXPECT_FALSE(keys->query(Key::O));
}

} // namespace
} // namespace kestrova
