#pragma once

// Order statistics of measured times, for the benchmarks' reports.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace kestrova {

// The value below which a share p (0 to 1) of the values lie; 1 gives the largest.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

} // namespace kestrova
