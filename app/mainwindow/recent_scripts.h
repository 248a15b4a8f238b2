#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "state/profile_file.h"

// The test scripts the operator ran last, most recent first, for Misc > Run Again and the
// recent entries below it. Kept in a section of its own in the settings file, so the keys
// the program had before stay as they were:
//
//     [RecentScripts]
//     Script1=/bench/tests/smoke.txt
//     Script2=/bench/tests/regression.txt
namespace kestrova {

inline constexpr std::size_t kRecentScriptCount = 5;
inline constexpr const char* kRecentScriptsSection = "RecentScripts";

// The list with `path` in front: an older copy of it is dropped, the list is cut to
// kRecentScriptCount. An empty path leaves the list as it is.
std::vector<std::string> WithRecentScript(std::vector<std::string> recent, const std::string& path);

// "Script1" to "Script5" in order; missing and empty keys are skipped, copies dropped.
std::vector<std::string> LoadRecentScripts(const ProfileText& profile);
// Writes all five keys (unused ones empty, so a shorter list leaves no stale entry). A path
// the file cannot hold (a line break in it) is left out; false when that happened.
bool SaveRecentScripts(ProfileText& profile, const std::vector<std::string>& recent);

// The menu caption of entry `index` (0-based): "&1 smoke.txt  (/bench/tests)", with the
// path's own "&" doubled so it is not taken for the accelerator.
std::string RecentScriptCaption(std::size_t index, std::string_view path);

} // namespace kestrova
