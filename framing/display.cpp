/*
 * Renders raw protocol bytes as readable text, either as names in angle brackets or as hex. The
 * text renderers walk the input once; where control characters are named, an empty answer from
 * ControlCharName means the byte has no name and is shown as itself or as a hex token. Every hex
 * form goes through one digit-pair helper, so the digits look the same throughout. No state is
 * kept between calls.
 */
#include "framing/display.h"

#include <array>

namespace kestrova {
namespace {

// Indexed by byte value, so the order must not change: entry 2 is <STX>, entry 21 is <NAK>.
constexpr std::array<std::string_view, 32> kNames = {
    "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
    "<BS>",  "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
    "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
    "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};

constexpr std::string_view kDel = "<DEL>";

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHexPair(std::string& out, unsigned char byte) {
    // High half first: 0x4B gives 4, then 11, so "4B".
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

void appendHexToken(std::string& out, unsigned char byte) {
    out += "<0x";
    appendHexPair(out, byte);
    out += '>';
}

} // namespace

std::string_view ControlCharName(unsigned char byte) {
    if (byte < kNames.size()) {
        return kNames[byte];
    }
    return byte == 127 ? kDel : std::string_view{};
}

std::string HexToken(unsigned char byte) {
    std::string out;
    appendHexToken(out, byte);
    return out;
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
    out.reserve(out.size() + bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        appendHexPair(out, static_cast<unsigned char>(bytes[i]));
    }
}

std::string FormatForDisplay(std::string_view text, std::uint8_t viewMode) {
    std::string out;
    // A hex token is six characters, so mode 2 reserves exactly; names in mode 0 can still make
    // the string grow.
    out.reserve(text.size() * (viewMode == 2 ? 6 : 1));
    for (const char ch : text) {
        // Plain char may be signed; without the cast 0xEE could be negative and pass the below-32
        // test.
        const auto byte = static_cast<unsigned char>(ch);
        if (viewMode == 2) {
            appendHexToken(out, byte);
        } else if (viewMode == 0) {
            const std::string_view name = ControlCharName(byte);
            if (name.empty()) {
                out += ch;
            } else {
                out += name;
            }
        } else if (byte < 32) {
            appendHexToken(out, byte);
        } else {
            // Byte 127 also lands here unchanged, although mode 0 names it.
            out += ch;
        }
    }
    return out;
}

std::string PrintableForm(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        const std::string_view name = ControlCharName(byte);
        if (!name.empty()) {
            out += name;
        } else if (byte >= 0x80) {
            appendHexToken(out, byte);
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<std::string> ViewCaptionFor(std::uint8_t viewMode) {
    switch (viewMode) {
    case 0:
        return "Disp ASCII";
    case 1:
        return "Disp Hex";
    case 2:
        return "All Hex";
    default:
        return std::nullopt;
    }
}

} // namespace kestrova
