#pragma once

// The colours verdicts are told by, shared by the step and unit tables so a pass is one green
// in every face.
namespace kestrova {

inline constexpr const char* kPassColour = "#2E7D32";
inline constexpr const char* kFailColour = "#C62828";
inline constexpr const char* kErrorColour = "#E65100";
inline constexpr const char* kRefusedColour = "#6A1B9A";
inline constexpr const char* kQuietColour = "#757575"; // skipped, still running

} // namespace kestrova
