#include "sim/pinpad_readings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrova {

namespace {

struct Reading {
    double centre;
    double spread;
};

constexpr Reading kVolts{3.300, 0.015};
constexpr Reading kCelsius{24.0, 0.4};
constexpr Reading kCount{3072.0, 6.0};
constexpr double kMaxCount = 0xFFFF;
constexpr double kPi = 3.14159265358979323846;

// A standard normal value from the generator alone (Box-Muller), so a seed gives the same
// readings with every standard library.
double standardNormal(std::mt19937_64& random) {
    const auto uniform = [&random] {
        // 53 random bits in (0, 1]: never 0, whose logarithm has no value.
        return (static_cast<double>(random() >> 11) + 1.0) / 9007199254740992.0;
    };
    const double u1 = uniform();
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

double next(const Reading& reading, PinPadReadings& readings) {
    const double drift = readings.driftSigmas * static_cast<double>(readings.answered);
    return reading.centre + reading.spread * (drift + standardNormal(readings.random));
}

} // namespace

std::string nextReadings(PinPadReadings& readings) {
    if (readings.answered == 0) {
        readings.random.seed(readings.seed);
    }
    const double volts = next(kVolts, readings);
    const double celsius = next(kCelsius, readings);
    const double count = std::clamp(std::round(next(kCount, readings)), 0.0, kMaxCount);
    ++readings.answered;
    char text[64];
    std::snprintf(text, sizeof text, "V=%.3f;T=%+.1f;A=%04X", volts, celsius,
                  static_cast<unsigned>(count));
    return text;
}

} // namespace kestrova
