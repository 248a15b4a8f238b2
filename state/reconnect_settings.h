#pragma once

#include "state/profile_file.h"

// The settings file's switch for reopening a lost port when its device comes back. A section
// of its own, read here and never written: the watch is on unless the file says otherwise.
//
//     [Reconnect]
//     WatchForReturn=0
namespace kestrova {

inline constexpr const char* kReconnectSection = "Reconnect";
inline constexpr const char* kReconnectWatchKey = "WatchForReturn";

// On when the key is missing or empty; off for 0, no, off or false (any letter case).
bool ReconnectWatchEnabled(const ProfileText& profile);

} // namespace kestrova
