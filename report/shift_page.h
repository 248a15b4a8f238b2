#pragma once

#include <string>
#include <vector>

#include "store/shift_figures.h"

// The shift's report as one self-contained HTML page: no script, nothing fetched, charts as
// SVG images inside it, laid out to print on A4. Every value from the store is escaped.
namespace kestrova {

struct ShiftPageCharts {
    std::string yieldPerDay; // SVG documents; an empty one is left out
    std::string pareto;
    std::string unitTime;
    // One of each per measurement and limit set, in the order of the figures' capability.
    std::vector<std::string> histograms{};
    std::vector<std::string> trends{};
};

struct ShiftPageFacts {
    std::string store;     // the results store as the user named it
    std::string generated; // when the page was made, as text
    std::string program;   // the program's name and version
};

std::string shiftPage(const ShiftFigures& figures, const ShiftPageCharts& charts,
                      const ShiftPageFacts& facts);

// An SVG document as an <img> whose source is the document itself (base64): an image, so
// nothing in it can run.
std::string svgImage(const std::string& svg, const std::string& description);

} // namespace kestrova
