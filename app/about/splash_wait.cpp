/*
 * Both waits share one polling loop, which processes events, rests briefly and then tests
 * visibility and elapsed time again.
 */
#include "app/about/splash_wait.h"

namespace kestrova {

namespace {

void pumpWhileVisible(EventPump& pump, const std::function<bool()>& visible, double seconds) {
    const double start = pump.now();
    while (visible() && pump.now() - start < seconds) {
        pump.processEvents();
        pump.sleepMs(kIdlePauseMs);
    }
}

} // namespace

void SplashWait(EventPump& pump, const std::function<bool()>& visible, double seconds) {
    pumpWhileVisible(pump, visible, seconds);
}

void UnloadSplash(EventPump& pump, const std::function<void()>& unload,
                  const std::function<bool()>& visible, double seconds) {
    // Comes before the loop, which ends at its first test if the window hides at once.
    unload();
    pumpWhileVisible(pump, visible, seconds);
}

} // namespace kestrova
