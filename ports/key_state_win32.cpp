// On Windows the keyboard is asked directly; GetAsyncKeyState is non-zero while the key is
// down and also once after a press since the previous call, which is what KeyState promises.
#include <windows.h>

#include <array>

#include "ports/key_state.h"

namespace kestrova {

namespace {

struct VirtualKey {
    Key key;
    int code;
};

constexpr std::array<VirtualKey, kKeyCount> kVirtualKeys{{
    {Key::Alt, VK_MENU},
    {Key::O, 'O'},
    {Key::Enter, VK_RETURN},
}};

class AsyncKeyState : public KeyState {
public:
    bool query(Key key) override {
        for (const VirtualKey& entry : kVirtualKeys) {
            if (entry.key == key) {
                return GetAsyncKeyState(entry.code) != 0;
            }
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
