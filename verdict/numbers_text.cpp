/*
 * Formats times and shares with one decimal, independent of each other.
 */
#include "verdict/numbers_text.h"

#include <cstdio>

namespace kestrova {

std::string SecondsText(double seconds) {
    char text[32];
    // NaN fails this comparison too and reads as "0.0 s".
    std::snprintf(text, sizeof text, "%.1f s", seconds > 0.0 ? seconds : 0.0);
    return text;
}

std::string PercentText(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", share * 100.0);
    return text;
}

} // namespace kestrova
