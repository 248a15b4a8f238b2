#pragma once

#include <string>

// How every face writes a result's numbers, so a step line, a tile, the report and the
// window say a time or a share the same way.
namespace kestrova {

// "61.0 s"; below zero (clocks that stepped back) as "0.0 s".
std::string SecondsText(double seconds);
// A share 0..1 as a percentage with one decimal: "97.5 %".
std::string PercentText(double share);

} // namespace kestrova
