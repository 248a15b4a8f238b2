#pragma once

#include "link/link_seams.h"

#include <functional>

// The start-up wait on the splash window, over the event pump so a test can run it on a
// scripted clock.
namespace kestrova {

inline constexpr double kSplashSeconds = 5.0;
// Rest between two passes of event processing, so a wait does not keep a core busy.
inline constexpr int kIdlePauseMs = 10;

// Lets events run until the splash is no longer visible (the operator clicked it or pressed
// a key) or `seconds` have passed since the call.
void SplashWait(EventPump& pump, const std::function<bool()>& visible,
                double seconds = kSplashSeconds);

// Unloads the splash and lets events run until it reports itself hidden. The wait is bounded
// by `seconds` as well, so a window that never hides cannot hold up start-up.
void UnloadSplash(EventPump& pump, const std::function<void()>& unload,
                  const std::function<bool()>& visible, double seconds = kSplashSeconds);

} // namespace kestrova
