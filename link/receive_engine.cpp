#include "link/receive_engine.h"

#include <algorithm>
#include <array>

#include "decode/decode_response.h"
#include "framing/control_chars.h"
#include "framing/display.h"

namespace kestrova {

namespace {

struct FrameKind {
    char start;
    char end;
};

constexpr std::array<FrameKind, 2> kFrameKinds{{{STX, ETX}, {SI, SO}}};
constexpr char kFrameStarts[] = {STX, SI, '\0'};

struct SingleCharKind {
    char byte;
    RxItemKind kind;
};

constexpr std::array<SingleCharKind, 3> kSingleChars{{
    {ACK, RxItemKind::Ack},
    {EOT, RxItemKind::Eot},
    {NAK, RxItemKind::Nak},
}};

bool startsItem(char c) {
    return std::any_of(kFrameKinds.begin(), kFrameKinds.end(),
                       [c](const FrameKind& k) { return k.start == c; }) ||
           std::any_of(kSingleChars.begin(), kSingleChars.end(),
                       [c](const SingleCharKind& k) { return k.byte == c; });
}

// Moves the first n bytes of the buffer out.
std::string takeFront(std::string& buffer, std::size_t n) {
    n = std::min(n, buffer.size());
    std::string front = buffer.substr(0, n);
    buffer.erase(0, n);
    return front;
}

RxItem droppedItem(std::string bytes, DropCause cause) {
    RxItem item;
    item.kind = RxItemKind::Dropped;
    item.bytes = std::move(bytes);
    item.cause = cause;
    return item;
}

} // namespace

void ReceiveEngine::received(std::string_view bytes, double now) {
    if (bytes.empty()) {
        return;
    }
    buffer_.append(bytes.data(), bytes.size());
    lastByteAt_ = now;
}

void ReceiveEngine::clear() {
    buffer_.clear();
}

RxTake ReceiveEngine::takeFramed(double now) {
    RxTake take;
    // Junk goes in one step, however much there is: it is never shown, and dropping it a
    // byte at a time let a burst of line noise hold the link for hours.
    std::size_t start = 0;
    while (start < buffer_.size() && !startsItem(buffer_[start])) {
        ++start;
    }
    take.junk = takeFront(buffer_, start);
    if (buffer_.empty()) {
        return take;
    }

    const char head = buffer_.front();
    for (const SingleCharKind& single : kSingleChars) {
        if (head == single.byte) {
            RxItem item;
            item.kind = single.kind;
            item.bytes = takeFront(buffer_, 1);
            take.item = std::move(item);
            return take;
        }
    }

    const auto kind = std::find_if(kFrameKinds.begin(), kFrameKinds.end(),
                                   [head](const FrameKind& k) { return k.start == head; });
    if (kind == kFrameKinds.end()) {
        return take; // cannot happen: the junk loop stops only at an item start
    }
    const std::size_t end = buffer_.find(kind->end, 1);
    // A start character again before the end: the earlier frame was cut short (an unplug, a
    // device reset, noise); what came before the new start belongs to no frame. Either start
    // counts, so a stray SI cannot hold back the STX frame of the next answer.
    const std::size_t again = buffer_.find_first_of(kFrameStarts, 1);
    if (again != std::string::npos && (end == std::string::npos || again < end)) {
        take.item = droppedItem(takeFront(buffer_, again), DropCause::CutFrame);
        return take;
    }
    if (end == std::string::npos || end + 1 >= buffer_.size()) {
        if (now - lastByteAt_ >= kPartialFrameTimeoutSeconds) {
            take.item = droppedItem(takeFront(buffer_, buffer_.size()), DropCause::StaleFrame);
        }
        return take; // the end character or the LRC is still to come
    }

    RxItem item;
    item.kind = RxItemKind::Frame;
    const std::size_t frameSize = end + 2;
    item.buffered =
        buffer_.substr(0, frameSize + std::min(kShownTailBytes, buffer_.size() - frameSize));
    item.bytes = takeFront(buffer_, frameSize);
    item.lrcValid = Valid_Response(std::string_view(item.bytes).substr(1));
    item.reply = item.lrcValid ? ACK : NAK;
    take.item = std::move(item);
    return take;
}

RxTake ReceiveEngine::takeLine(double now) {
    RxTake take;
    if (buffer_.empty()) {
        return take;
    }
    const bool complete = buffer_.back() == LF;
    if (!complete && now - lastByteAt_ < kUdvLineGraceSeconds) {
        return take;
    }
    RxItem item;
    item.kind = RxItemKind::Line;
    item.bytes = takeFront(buffer_, buffer_.size());
    take.item = std::move(item);
    return take;
}

bool Valid_Response(std::string_view body) {
    unsigned char lrc = 0;
    for (const char c : body) {
        lrc ^= static_cast<unsigned char>(c);
    }
    return lrc == 0;
}

std::string FrameLineText(const RxItem& frame) {
    return "Rcvd <--  " + FormatForDisplay(frame.buffered, 0) +
           (frame.lrcValid ? " (ACK sent)" : " (NAK sent)");
}

std::string DecodedLineText(const RxItem& frame) {
    if (frame.buffered.empty()) {
        return {};
    }
    const std::string_view shown(frame.buffered.data(), frame.buffered.size() - 1);
    return DecodeResponse(FormatForDisplay(shown, 0));
}

std::string DroppedLineText(const RxItem& dropped) {
    const std::size_t n = dropped.bytes.size();
    const std::string count = std::to_string(n) + (n == 1 ? " byte" : " bytes");
    return dropped.cause == DropCause::CutFrame
               ? "(Dropped " + count + " of a frame cut short by a new start)"
               : "(Dropped " + count + " of a frame that never ended)";
}

} // namespace kestrova
