#pragma once

#include <initializer_list>
#include <string>

namespace kestrova::test {

// Builds a byte text from values, so expectations read like the wire.
inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

} // namespace kestrova::test
