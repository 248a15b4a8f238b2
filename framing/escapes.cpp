#include "framing/escapes.h"

#include <cstddef>

namespace kestrova {
namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Index of the first "\X" or "\x" at or after `from`, or npos.
std::size_t findHexEscape(const std::string& text, std::size_t from) {
    for (std::size_t q = from; q + 1 < text.size(); ++q) {
        if (text[q] == '\\' && (text[q + 1] == 'X' || text[q + 1] == 'x')) {
            return q;
        }
    }
    return std::string::npos;
}

} // namespace

std::uint8_t Hex2Dec(std::string_view text) {
    if (text.size() != 1) {
        return 0;
    }
    const char c = text[0];
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    return 0;
}

// Pass i searches from position i (not from behind the last replacement) and the number
// of passes is fixed on entry. That is why "ab\X5CX41" ends as "abA": the backslash made
// by \X5C starts a new escape in the next pass. Kept on purpose; stored command sets
// depend on it.
void ConvertHexValues(std::string& text) {
    if (findHexEscape(text, 0) == std::string::npos) {
        return;
    }
    const std::ptrdiff_t passes = static_cast<std::ptrdiff_t>(text.size()) - 4;
    for (std::ptrdiff_t i = 0; i < passes; ++i) {
        const std::size_t p = findHexEscape(text, static_cast<std::size_t>(i));
        if (p == std::string::npos) {
            continue;
        }
        const std::size_t d1 = p + 2;
        const std::size_t d2 = p + 3;
        if (d2 < text.size() && isHexDigit(text[d2])) {
            const int value = 16 * Hex2Dec(text.substr(d1, 1)) + Hex2Dec(text.substr(d2, 1));
            text.replace(p, 4, 1, static_cast<char>(value));
        } else if (d1 < text.size()) {
            text.replace(p, 3, 1, static_cast<char>(Hex2Dec(text.substr(d1, 1))));
        }
        // A "\X" at the very end has no digit: it stays as typed, the operator has not
        // finished the escape and a silent zero byte would be a surprise on the wire.
    }
}

void ConvertBackSlashes(std::string& text) {
    if (text.find("\\\\") == std::string::npos) {
        return;
    }
    const std::size_t passes = text.size();
    for (std::size_t i = 0; i < passes; ++i) {
        const std::size_t p = text.find("\\\\", i);
        if (p != std::string::npos) {
            text.erase(p, 1);
        }
    }
}

} // namespace kestrova
