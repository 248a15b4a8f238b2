/*
 * Converts text between UTF-16, UTF-8 and code page 1252 one character at a time. utf8StepAt
 * decodes for both isUtf8 and utf8ToUtf16, so the check and the conversion agree on what is well
 * formed, while appendUtf8 writes the output of the conversions to UTF-8. Malformed input does not
 * stop a conversion: it turns into U+FFFD and reading goes on. The functions keep no state between
 * calls.
 */
#include "ports/utf16.h"

#include <array>
#include <cstdint>

namespace kestrova {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The lead byte holds the top bits and each later byte six more: U+20AC becomes E2 82 AC. The
// value is not checked here, so callers must not pass surrogates or values above 0x10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The caller keeps 2 * unit + 1 below the size. The unsigned casts stop a byte such as 0xD8 from
// being sign-extended into the result.
char16_t unitAt(std::string_view bytes, std::size_t unit) {
    const auto lo = static_cast<unsigned char>(bytes[2 * unit]);
    const auto hi = static_cast<unsigned char>(bytes[2 * unit + 1]);
    return static_cast<char16_t>(lo | (hi << 8));
}

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // U+1F600 leaves 0xF600 here, whose upper ten bits give D83D and lower ten DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// The code point of the well-formed UTF-8 sequence at `at`, and its length; length 0 when the
// bytes there do not form one.
struct Utf8Step {
    char32_t cp = 0;
    std::size_t length = 0;
};

Utf8Step utf8StepAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t smallest = 0;
    // C0 and C1 could only begin overlong forms, so two-byte leads start at C2; leads above F4
    // would pass 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        smallest = 0x10000;
    } else {
        return {};
    }
    // Both callers keep `at` inside the text, so the subtraction cannot wrap.
    if (text.size() - at < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {};
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule out E0 80 80, which decodes to 0, below the smallest
    // three-byte value 0x800.
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {};
    }
    return {cp, length};
}

// Code page 1252 at 0x80-0x9F; the rest of the page is Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const Utf8Step step = utf8StepAt(text, at);
        if (step.length == 0) {
            out += static_cast<char16_t>(kReplacement);
            // Moves on by one byte only, so a valid character after the bad byte is still found;
            // E2 82 at the end gives two U+FFFD.
            ++at;
        } else {
            appendUtf16(out, step.cp);
            at += step.length;
        }
    }
    return out;
}

bool isUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const Utf8Step step = utf8StepAt(text, at);
        if (step.length == 0) {
            return false;
        }
        at += step.length;
    }
    return true;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // 0x80 becomes U+20AC through the table, while 0xE4 is already its own code point and
        // comes out as C3 A4.
        if (byte >= 0x80 && byte <= 0x9F) {
            appendUtf8(out, kWindows1252High[byte - 0x80]);
        } else {
            appendUtf8(out, byte);
        }
    }
    return out;
}

std::string eightBitTextToUtf8(std::string_view bytes) {
    return isUtf8(bytes) ? std::string(bytes) : windows1252ToUtf8(bytes);
}

std::string utf16leToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unitAt(bytes, i);
        // The bytes 3D D8 00 DE are the pair D83D DE00 and give U+1F600. A high surrogate without
        // its partner is replaced alone, and the next unit is then read on its own.
        if (isHighSurrogate(u) && i + 1 < units && isLowSurrogate(unitAt(bytes, i + 1))) {
            const char16_t low = unitAt(bytes, i + 1);
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                (static_cast<char32_t>(low) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    if (bytes.size() % 2 != 0) {
        appendUtf8(out, kReplacement);
    }
    return out;
}

} // namespace kestrova
