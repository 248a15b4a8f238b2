#pragma once

#include <string>
#include <vector>

#include "framing/control_chars.h"
#include "framing/frame_builder.h"
#include "link_fakes.h"

namespace kestrova::testing {

// STX body ETX LRC (or SI body SO LRC).
inline std::string Frame(const std::string& body, char start = STX, char end = ETX) {
    std::string frame = std::string(1, start) + body + end;
    AddLRC(frame);
    return frame;
}

inline bool IsFrame(const std::string& bytes) {
    return !bytes.empty() && (bytes.front() == STX || bytes.front() == SI);
}

// Answers each command written (anything but our own ACK or NAK) with the next reply of the list
// (the last one repeats): the reply bytes arrive 30 ms after the write, a response frame 120 ms
// after that.
struct ScriptedDevice {
    struct Reply {
        std::string ack; // ACK, NAK or empty for silence
        std::string response;
    };

    void attachTo(FakeSerial& serial) {
        serial.onWrite = [this, &serial](const std::string& bytes) {
            const bool acknowledge = bytes.size() == 1 && (bytes[0] == ACK || bytes[0] == NAK);
            if (acknowledge || replies.empty()) {
                return;
            }
            const Reply& reply = replies[std::min(framesSeen, replies.size() - 1)];
            ++framesSeen;
            if (!reply.ack.empty()) {
                serial.arriveIn(0.03, reply.ack);
            }
            if (!reply.response.empty()) {
                serial.arriveIn(0.15, reply.response);
            }
        };
    }

    std::vector<Reply> replies;
    std::size_t framesSeen = 0;
};

inline const std::string kAck(1, ACK);
inline const std::string kNak(1, NAK);

} // namespace kestrova::testing
