#pragma once

#include <cstddef>
#include <string>

namespace kestrova::testing {

// How many times `piece` stands in `text`, overlapping ones included.
inline std::size_t CountOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace kestrova::testing
