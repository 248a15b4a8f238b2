/*
 * Turns typed command text into the bytes to send: escapes first, then framing characters, then
 * the checksum over the result.
 */
#include "framing/frame_builder.h"

#include "framing/control_chars.h"
#include "framing/escapes.h"

namespace kestrova {

void AddLRC(std::string& text) {
    unsigned char lrc = 0;
    // Skips the start character but covers the end one: STX 4 4 ETX gives 0x34 ^ 0x34 ^ 0x03 =
    // 0x03.
    for (std::size_t k = 1; k < text.size(); ++k) {
        lrc ^= static_cast<unsigned char>(text[k]);
    }
    text.push_back(static_cast<char>(lrc));
}

std::string ConvertToSendFormat(std::string& text, std::uint8_t headerMode, bool udvMode) {
    if (udvMode) {
        return text;
    }
    // Hex must come first: \\X41 becomes \A, while the other order would give A.
    ConvertHexValues(text);
    ConvertBackSlashes(text);
    if (headerMode == 0) {
        text = std::string(1, STX) + text + ETX;
        AddLRC(text);
    } else if (headerMode == 1) {
        text = std::string(1, SI) + text + SO;
        AddLRC(text);
    }
    return text;
}

std::optional<std::string> HeaderCaptionFor(std::uint8_t headerMode) {
    switch (headerMode) {
    case 0:
        return "STX/ETX";
    case 1:
        return "SI/SO";
    case 2:
        return "raw";
    default:
        return std::nullopt;
    }
}

} // namespace kestrova
