/*
 * Remembers key presses and releases in one slot per key and answers queries from them; a key
 * whose value lies outside the array is ignored when recorded and reads as up.
 */
#include "ports/key_state.h"

namespace kestrova {

namespace {

std::size_t slot(Key key) {
    return static_cast<std::size_t>(key);
}

} // namespace

void TrackedKeyState::press(Key key) {
    if (slot(key) < keys_.size()) {
        keys_[slot(key)].held = true;
        keys_[slot(key)].pressedSinceQuery = true;
    }
}

void TrackedKeyState::release(Key key) {
    if (slot(key) < keys_.size()) {
        keys_[slot(key)].held = false;
    }
}

void TrackedKeyState::releaseAll() {
    for (State& state : keys_) {
        state.held = false;
    }
}

bool TrackedKeyState::query(Key key) {
    if (slot(key) >= keys_.size()) {
        return false;
    }
    State& state = keys_[slot(key)];
    const bool active = state.held || state.pressedSinceQuery;
    // Cleared even while held: press, query, release, query gives true, then false.
    state.pressedSinceQuery = false;
    return active;
}

} // namespace kestrova
