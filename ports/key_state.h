#pragma once

#include <array>
#include <cstddef>
#include <memory>

// The state of the few keys the program asks about (the UDV opener waits until Alt, O and
// Enter are up, so that the keys that chose the port do not reach the device's window).
namespace kestrova {

enum class Key { Alt, O, Enter };
inline constexpr std::size_t kKeyCount = 3;

class KeyState {
public:
    virtual ~KeyState() = default;
    // True while the key is held, and also once for a press that came and went since the
    // previous query of that key, so a quick tap between two queries is not missed.
    virtual bool query(Key key) = 0;
};

// Key state kept from the program's own key events: the main window calls press() and
// release() as its key events arrive. Used where the keyboard cannot be asked directly.
class TrackedKeyState : public KeyState {
public:
    void press(Key key);
    void release(Key key);
    // For when the window loses the focus: releases it will not see.
    void releaseAll();
    bool query(Key key) override;

private:
    struct State {
        bool held = false;
        bool pressedSinceQuery = false;
    };
    std::array<State, kKeyCount> keys_{};
};

// On Windows the keyboard itself (GetAsyncKeyState); elsewhere `fed`, which must outlive the
// result.
std::unique_ptr<KeyState> makeSystemKeyState(TrackedKeyState& fed);

} // namespace kestrova
