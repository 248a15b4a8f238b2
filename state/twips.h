#pragma once

#include <cmath>

// Window geometry is designed in twips (1/1440 inch); the windows convert to pixels at the
// screen's logical resolution when they place their controls.
namespace kestrova {

inline constexpr int kTwipsPerInch = 1440;

struct TwipsScale {
    double dpi = 96.0;
    int toPixels(int twips) const {
        return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
    }
    int toTwips(int pixels) const {
        if (dpi <= 0) {
            return 0;
        }
        return static_cast<int>(std::lround(pixels * kTwipsPerInch / dpi));
    }
};

// Left, top, width and height in twips.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

} // namespace kestrova
