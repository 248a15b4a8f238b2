#pragma once

#include <cstdint>
#include <random>
#include <string>

// The simulated PIN-pad's self-test readings, which only the simulator answers (command R1):
// numbers that vary from answer to answer as a real unit's do, so measurements, their spread
// and a report's capability have something to show. Seeded, so a given seed gives the same
// readings every time; told to drift, every reading's centre moves on with each answer, as a
// fixture that wears or a batch that weakens would move it. Plain C++.
//
//   <STX>R1<ETX>  ->  <STX>R10V=3.304;T=+24.6;A=0C12<ETX>
//   V  supply voltage in volts, three decimals (centre 3.300 V, spread 0.015 V)
//   T  temperature in degrees Celsius, signed, one decimal (centre +24.0, spread 0.4)
//   A  the supply's raw converter count, four hexadecimal digits (centre 0C00, spread 6)
namespace kestrova {

struct PinPadReadings {
    std::uint64_t seed = 1;
    // Every answer moves each reading's centre by this many of its spreads (0: no drift).
    double driftSigmas = 0.0;
    std::uint64_t answered = 0; // answers given so far
    std::mt19937_64 random;     // seeded from `seed` at the first answer
};

// The data of the next readings answer ("V=3.304;T=+24.6;A=0C12"), and the readings move on.
std::string nextReadings(PinPadReadings& readings);

} // namespace kestrova
