#pragma once

#include <string>
#include <string_view>

#include "decode/decode_response.h"
#include "framing/display.h"

namespace kestrova::simtest {

inline constexpr char kStx = '\x02';
inline constexpr char kEtx = '\x03';
inline constexpr char kEot = '\x04';
inline constexpr char kAck = '\x06';
inline constexpr char kSo = '\x0E';
inline constexpr char kSi = '\x0F';
inline constexpr char kNak = '\x15';

// Frames a text the way the host does, computing the LRC here rather than trusting the code
// under test to do it.
inline std::string framed(char start, std::string_view text) {
    std::string frame(1, start);
    frame += text;
    frame += start == kStx ? kEtx : kSo;
    unsigned char lrc = 0;
    for (std::size_t k = 1; k < frame.size(); ++k) {
        lrc ^= static_cast<unsigned char>(frame[k]);
    }
    frame.push_back(static_cast<char>(lrc));
    return frame;
}

// What the host shows as the decoded line for a response frame: the frame without its LRC,
// rendered with control-character names.
inline std::string decodedLine(const std::string& frame) {
    if (frame.empty()) {
        return {};
    }
    return DecodeResponse(FormatForDisplay(frame.substr(0, frame.size() - 1), 0));
}

} // namespace kestrova::simtest
