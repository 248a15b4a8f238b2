/*
 * Merges a unit's captured values by name and turns them into one line of text. IdentityText
 * passes each name and value through PrintableValue, which walks the bytes and asks utf8SequenceAt
 * whether one from 0x80 up starts a sequence to copy whole. Bytes that do not, and control
 * characters, go through appendHex. Stored values stay raw, as escaping happens only on output.
 */
#include "verdict/unit_identity.h"

#include <cstdio>

namespace kestrova {

void MergeIdentity(UnitIdentity& identity, const std::vector<Captured>& values) {
    for (const Captured& value : values) {
        bool replaced = false;
        for (Captured& known : identity) {
            if (known.name == value.name) {
                known.value = value.value;
                replaced = true;
            }
        }
        // An entry added here is seen by later passes, so of two new values with one name the last
        // wins.
        if (!replaced) {
            identity.push_back(value);
        }
    }
}

namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`, or 0.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // Must precede the reads below, as string_view indexing does not check bounds.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = at + 1; k < at + length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    const unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
        return 0;
    }
    return length;
}

void appendHex(std::string& out, unsigned char byte) {
    // Six characters and the terminator fit, as in "<0x0A>".
    char hex[8];
    std::snprintf(hex, sizeof hex, "<0x%02X>", byte);
    out += hex;
}

} // namespace

std::string PrintableValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t k = 0; k < value.size();) {
        const auto byte = static_cast<unsigned char>(value[k]);
        if (byte >= 0x80) {
            const std::size_t sequence = utf8SequenceAt(value, k);
            if (sequence == 0) {
                appendHex(out, byte);
                // Advances one byte only, so the bytes after a bad lead are judged afresh: E2 82
                // 41 gives "<0xE2><0x82>A".
                ++k;
            } else {
                out.append(value.substr(k, sequence));
                k += sequence;
            }
        } else if (byte < 0x20 || byte == 0x7F) {
            appendHex(out, byte);
            ++k;
        } else {
            out += value[k];
            ++k;
        }
    }
    return out;
}

std::string IdentityText(const UnitIdentity& identity) {
    std::string out;
    for (const Captured& value : identity) {
        // Each entry writes at least "=", so empty text means the first entry.
        if (!out.empty()) {
            out += ", ";
        }
        out += PrintableValue(value.name) + "=" + PrintableValue(value.value);
    }
    return out;
}

} // namespace kestrova
