/*
 * Brings device bytes and expectation patterns into one text form so that the two can be compared.
 * MatchText converts the bytes and PatternForm the pattern; in both, a "<" that is real text
 * becomes kSentLessThan, while a "<" that opens a byte's name stays. The two must keep to the same
 * marking, or patterns stop matching.
 */
#include "runner/match_text.h"

#include <algorithm>
#include <cctype>

#include "framing/display.h"

namespace kestrova {

namespace {

// The length of the byte's name at the front of `text` ("<STX>", "<0xEE>"), or 0.
std::size_t byteNameAt(std::string_view text) {
    // Does no range check; the size test that comes first in the condition below guards it.
    const auto hex = [&text](std::size_t at) {
        return std::isxdigit(static_cast<unsigned char>(text[at])) != 0;
    };
    if (text.size() >= 6 && text.substr(0, 3) == "<0x" && hex(3) && hex(4) && text[5] == '>') {
        return 6;
    }
    for (unsigned byte = 0; byte < 128; ++byte) {
        const std::string_view name = ControlCharName(static_cast<unsigned char>(byte));
        // Codes without a name are skipped, as an empty name would match any text.
        if (!name.empty() && text.substr(0, name.size()) == name) {
            return name.size();
        }
    }
    return 0;
}

} // namespace

std::string PatternForm(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t k = 0; k < pattern.size();) {
        const char c = pattern[k];
        // "\<STX>" becomes the marker followed by the plain text "STX>". Other escapes are copied
        // two characters at a time, so in "\\<STX>" the second backslash does not escape the "<",
        // and <STX> is still read as a name.
        if (c == '\\' && k + 1 < pattern.size()) {
            if (pattern[k + 1] == '<') {
                out += kSentLessThan;
            } else {
                out.append(pattern.substr(k, 2));
            }
            k += 2;
        } else if (c == '<') {
            const std::size_t name = byteNameAt(pattern.substr(k));
            if (name == 0) {
                out += kSentLessThan;
                ++k;
            } else {
                out.append(pattern.substr(k, name));
                k += name;
            }
        } else {
            out += c;
            ++k;
        }
    }
    return out;
}

// The bytes "a<" followed by 0x02 come out as "a", kSentLessThan, "<STX>". The split has to come
// before PrintableForm, because afterwards a sent "<" looks the same as one that opens a name.
std::string MatchText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t from = 0;
    // Runs without a "<" go through the printable form whole.
    for (std::size_t at = bytes.find('<'); at != std::string_view::npos;
         at = bytes.find('<', from)) {
        out += PrintableForm(bytes.substr(from, at - from));
        out += kSentLessThan;
        from = at + 1;
    }
    // What follows the last "<", or the whole input when there was none.
    out += PrintableForm(bytes.substr(from));
    return out;
}

std::string ReadableMatchText(std::string_view matchText) {
    std::string out(matchText);
    std::replace(out.begin(), out.end(), kSentLessThan, '<');
    return out;
}

} // namespace kestrova
