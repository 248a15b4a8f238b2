#pragma once

namespace kestrova {

// The keyboard states shown in the status bar. Qt has no portable way to ask for the lock
// states, so they are followed from the key presses the program sees: a lock key pressed
// while another program has the focus is missed until the program is started again.
// On Windows the real states are read (ReadSystemLockKeys).
struct LockKeyState {
    bool numLock = false;
    bool capsLock = false;
    bool insert = false;
};

// Toggles the state a key press of `qtKey` (a Qt::Key value) changes; true when a state
// changed.
bool TrackLockKey(LockKeyState& state, int qtKey);

// The system's states where the platform can tell them; otherwise `state` unchanged and
// false.
bool ReadSystemLockKeys(LockKeyState& state);

} // namespace kestrova
