// On Windows the keyboard is asked directly; GetAsyncKeyState is non-zero while the key is
// down and also once after a press since the previous call, which is what KeyState promises.
#include <windows.h>

#include <array>

#include "ports/key_state.h"

namespace kestrova {

namespace {

struct VirtualKey {
    Key key;
    std::array<int, 3> codes; // 0: unused
};

// Alt is asked as the generic key and as either side: the press since the previous call may be
// kept on the side that was pressed only (Wine does so), and every query of a code clears its
// own record, so all three are asked each time.
constexpr std::array<VirtualKey, kKeyCount> kVirtualKeys{{
    {Key::Alt, {VK_MENU, VK_LMENU, VK_RMENU}},
    {Key::O, {'O', 0, 0}},
    {Key::Enter, {VK_RETURN, 0, 0}},
}};

class AsyncKeyState : public KeyState {
public:
    bool query(Key key) override {
        for (const VirtualKey& entry : kVirtualKeys) {
            if (entry.key != key) {
                continue;
            }
            bool down = false;
            for (const int code : entry.codes) {
                if (code != 0 && GetAsyncKeyState(code) != 0) {
                    down = true;
                }
            }
            return down;
        }
        return false;
    }
};

} // namespace

std::unique_ptr<KeyState> makeSystemKeyState(TrackedKeyState& fed) {
    (void)fed;
    return std::make_unique<AsyncKeyState>();
}

} // namespace kestrova
