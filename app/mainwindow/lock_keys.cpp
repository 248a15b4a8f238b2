/*
 * Supplies the lock states by two routes: flipping a stored flag on each key press, or overwriting
 * all three flags from Windows.
 */
#include "app/mainwindow/lock_keys.h"

#include <Qt>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrova {

bool TrackLockKey(LockKeyState& state, int qtKey) {
    switch (qtKey) {
    case Qt::Key_NumLock:
        state.numLock = !state.numLock;
        return true;
    case Qt::Key_CapsLock:
        state.capsLock = !state.capsLock;
        return true;
    case Qt::Key_Insert:
        state.insert = !state.insert;
        return true;
    default:
        return false;
    }
}

bool ReadSystemLockKeys(LockKeyState& state) {
#ifdef _WIN32
    // The low bit is the toggle state; the high bit tells whether the key is down, so it is masked
    // off.
    state.numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    state.capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
    state.insert = (GetKeyState(VK_INSERT) & 1) != 0;
    return true;
#else
    (void)state;
    return false;
#endif
}

} // namespace kestrova
