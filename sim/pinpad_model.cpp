/*
 * Plays the device's side of the serial line against a clock the caller supplies. Received bytes
 * gather in an input buffer, are cut into frames or lines according to the dialect, and are
 * answered through the command tables. Nothing is sent directly: each reply goes into an output
 * queue with a due time. The caller asks when the next chunk is due and takes what has come due,
 * so receive and takeDue must be given times from the same clock. Faults set on the model alter or
 * suppress replies before they are queued.
 */
#include "sim/pinpad_model.h"

#include <algorithm>

#include "framing/control_chars.h"
#include "framing/frame_builder.h"
#include "sim/pinpad_commands.h"

namespace kestrova {
namespace {

// A line that never ends must not grow without bound; the device's line buffer is this big.
constexpr std::size_t kMaxLineLength = 4096;

// Expects STX or SI; anything but STX is treated as SI.
char endCharFor(char start) {
    return start == STX ? ETX : SO;
}

} // namespace

bool FrameLrcIsValid(std::string_view frame) {
    if (frame.size() < 2) {
        return false;
    }
    // The start character is left out and the LRC included, so an intact frame cancels to zero:
    // for STX 72 ETX, 0x37 ^ 0x32 ^ 0x03 is 0x06, and an LRC of 0x06 clears it.
    unsigned char sum = 0;
    for (std::size_t k = 1; k < frame.size(); ++k) {
        sum ^= static_cast<unsigned char>(frame[k]);
    }
    return sum == 0;
}

PinPadModel::PinPadModel(PinPadSettings settings) : settings_(std::move(settings)) {}

// Undocking drops half-received input and replies not yet sent; while undocked, receive ignores
// what arrives.
void PinPadModel::setDocked(bool docked) {
    settings_.docked = docked;
    if (!docked) {
        dropLine();
    }
}

void PinPadModel::receive(std::string_view bytes, double now) {
    if (!settings_.docked) {
        return;
    }
    if (settings_.dialect == Dialect::Udv) {
        input_.append(bytes);
        receiveUdv(now);
        return;
    }
    // A start character whose frame never ended is given up, so that it cannot join up
    // with the next frame the host sends.
    if (partialFrame_ && now - partialSince_ > settings_.frameTimeout && !input_.empty()) {
        // Only the start character goes; the bytes behind it are scanned again together with the
        // new ones.
        input_.erase(0, 1);
        partialFrame_ = false;
    }
    input_.append(bytes);
    receiveFramed(now);
}

void PinPadModel::receiveFramed(double now) {
    while (!input_.empty()) {
        const char head = input_.front();
        if (head == STX || head == SI) {
            const std::size_t end = input_.find(endCharFor(head), 1);
            // The LRC follows the end character, so a frame whose end character is at index 3
            // needs five bytes.
            if (end == std::string::npos || end + 1 >= input_.size()) {
                // The time is noted once, so later bytes of the same frame do not extend its
                // timeout.
                if (!partialFrame_) {
                    partialFrame_ = true;
                    partialSince_ = now;
                }
                return;
            }
            const std::string frame = input_.substr(0, end + 2);
            input_.erase(0, end + 2);
            partialFrame_ = false;
            handleFrame(frame, now);
        } else {
            if (head == ACK) {
                ++hostAcks_;
            } else if (head == NAK) {
                ++hostNaks_;
            }
            // Anything else between frames is line noise.
            input_.erase(0, 1);
        }
    }
}

void PinPadModel::receiveUdv(double now) {
    for (std::size_t lf = input_.find(LF); lf != std::string::npos; lf = input_.find(LF)) {
        std::string line = input_.substr(0, lf);
        input_.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        receivedLines_.push_back(line);
        if (faults_.silent) {
            continue;
        }
        const std::string answer = AnswerUdvLine(settings_, line);
        if (!answer.empty()) {
            sendAnswer(answer, now + answerDelay());
        }
    }
    // Whole lines are gone by now, so this measures the unfinished one alone.
    if (input_.size() > kMaxLineLength) {
        input_.clear();
    }
}

void PinPadModel::handleFrame(const std::string& frame, double now) {
    receivedFrames_.push_back(frame);
    if (faults_.silent) {
        return;
    }
    if (faults_.nakNext > 0 || !FrameLrcIsValid(frame)) {
        // A frame with a wrong LRC can come here with nakNext at 0, hence the lower bound.
        faults_.nakNext = std::max(0, faults_.nakNext - 1);
        ++naksSent_;
        schedule(now + settings_.ackDelay, std::string(1, NAK));
        return;
    }
    ++acksSent_;
    schedule(now + settings_.ackDelay, std::string(1, ACK));

    // The frame holds at least start, end and LRC here (the parser found both).
    const char start = frame.front();
    const std::string_view text = std::string_view(frame).substr(1, frame.size() - 3);
    const std::optional<CommandAnswer> answer = AnswerFramedCommand(settings_, start, text);
    if (!answer) {
        return;
    }
    std::string response = std::string(1, start) + answer->body + endCharFor(start);
    AddLRC(response);
    if (faults_.badLrcNext > 0) {
        --faults_.badLrcNext;
        // Flipping all eight bits guarantees a value other than the right LRC.
        response.back() = static_cast<char>(static_cast<unsigned char>(response.back()) ^ 0xFF);
    }
    const double last = sendAnswer(faults_.garbageBeforeStx + response, now + answerDelay());
    if (answer->thenEot) {
        schedule(last + settings_.eotDelay, std::string(1, EOT));
    }
}

double PinPadModel::answerDelay() const {
    return settings_.responseDelay + std::max(0.0, faults_.lateMs) / 1000.0;
}

double PinPadModel::sendAnswer(const std::string& bytes, double due) {
    const std::size_t size = bytes.size();
    // Ten bytes in three parts are cut at 0, 3, 6 and 10. The cap at the size avoids empty parts,
    // though an empty text still gives one.
    const std::size_t parts =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(1, faults_.splitResponse.parts)),
                                1, std::max<std::size_t>(1, size));
    double last = due;
    for (std::size_t i = 0; i < parts; ++i) {
        const std::size_t from = i * size / parts;
        const std::size_t to = (i + 1) * size / parts;
        last = schedule(due + static_cast<double>(i) * faults_.splitResponse.delay,
                        bytes.substr(from, to - from));
    }
    return last;
}

// Due times never decrease along the queue: a chunk meant for an earlier time than the last one is
// moved to that time, so a response cannot overtake its ACK. The time actually used is returned,
// and the EOT delay is counted from it.
double PinPadModel::schedule(double due, std::string bytes) {
    if (lastDue_ && due < *lastDue_) {
        due = *lastDue_;
    }
    lastDue_ = due;
    output_.push_back(Chunk{due, std::move(bytes)});
    return due;
}

std::optional<double> PinPadModel::nextDue() const {
    if (output_.empty()) {
        return std::nullopt;
    }
    return output_.front().due;
}

std::string PinPadModel::takeDue(double now) {
    std::string bytes;
    // Since due times are in order, looking at the front is enough.
    while (!output_.empty() && output_.front().due <= now) {
        bytes += output_.front().bytes;
        output_.pop_front();
    }
    return bytes;
}

std::vector<Chunk> PinPadModel::takeOutput() {
    std::vector<Chunk> chunks(output_.begin(), output_.end());
    output_.clear();
    return chunks;
}

void PinPadModel::dropLine() {
    input_.clear();
    partialFrame_ = false;
    output_.clear();
}

} // namespace kestrova
