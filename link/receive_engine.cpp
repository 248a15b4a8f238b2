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

RxItem droppedItem(std::string bytes, DropCause cause, double arrivedAt) {
    RxItem item;
    item.kind = RxItemKind::Dropped;
    item.bytes = std::move(bytes);
    item.cause = cause;
    item.arrivedAt = arrivedAt;
    return item;
}

} // namespace

void ReceiveEngine::received(std::string_view bytes, double at) {
    if (bytes.empty()) {
        return;
    }
    if (arrivalBytes_ != buffer_.size()) {
        // The buffer was changed behind the engine: its bytes' times are unknown, and the
        // last time known stands for them.
        arrivals_.clear();
        arrivalBytes_ = buffer_.size();
        if (arrivalBytes_ > 0) {
            arrivals_.push_back({arrivalBytes_, lastByteAt_});
        }
    }
    at = std::max(at, lastByteAt_);
    buffer_.append(bytes.data(), bytes.size());
    if (!arrivals_.empty() && arrivals_.back().at == at) {
        arrivals_.back().bytes += bytes.size();
    } else {
        arrivals_.push_back({bytes.size(), at});
    }
    arrivalBytes_ += bytes.size();
    lastByteAt_ = at;
}

void ReceiveEngine::clear() {
    buffer_.clear();
    arrivals_.clear();
    arrivalBytes_ = 0;
}

std::string ReceiveEngine::takeFront(std::size_t n, double& arrivedAt) {
    n = std::min(n, buffer_.size());
    std::string front = buffer_.substr(0, n);
    buffer_.erase(0, n);
    arrivedAt = lastByteAt_;
    if (arrivalBytes_ != buffer_.size() + n) {
        arrivals_.clear(); // changed behind the engine (see received)
        arrivalBytes_ = buffer_.size();
        return front;
    }
    arrivalBytes_ -= n;
    for (std::size_t left = n; left > 0 && !arrivals_.empty();) {
        Arrival& run = arrivals_.front();
        arrivedAt = run.at;
        const std::size_t taken = std::min(left, run.bytes);
        run.bytes -= taken;
        left -= taken;
        if (run.bytes == 0) {
            arrivals_.pop_front();
        }
    }
    return front;
}

RxTake ReceiveEngine::takeFramed(double now) {
    RxTake take;
    // Junk goes in one step, however much there is: it is never shown, and dropping it a
    // byte at a time let a burst of line noise hold the link for hours.
    std::size_t start = 0;
    while (start < buffer_.size() && !startsItem(buffer_[start])) {
        ++start;
    }
    double junkAt = 0.0;
    take.junk = takeFront(start, junkAt);
    if (buffer_.empty()) {
        return take;
    }

    const char head = buffer_.front();
    for (const SingleCharKind& single : kSingleChars) {
        if (head == single.byte) {
            RxItem item;
            item.kind = single.kind;
            item.bytes = takeFront(1, item.arrivedAt);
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
    double at = 0.0;
    if (again != std::string::npos && (end == std::string::npos || again < end)) {
        std::string cut = takeFront(again, at);
        take.item = droppedItem(std::move(cut), DropCause::CutFrame, at);
        return take;
    }
    if (end == std::string::npos || end + 1 >= buffer_.size()) {
        if (now - lastByteAt_ >= kPartialFrameTimeoutSeconds) {
            std::string stale = takeFront(buffer_.size(), at);
            take.item = droppedItem(std::move(stale), DropCause::StaleFrame, at);
        }
        return take; // the end character or the LRC is still to come
    }

    RxItem item;
    item.kind = RxItemKind::Frame;
    const std::size_t frameSize = end + 2;
    item.buffered =
        buffer_.substr(0, frameSize + std::min(kShownTailBytes, buffer_.size() - frameSize));
    item.bytes = takeFront(frameSize, item.arrivedAt);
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
    item.bytes = takeFront(buffer_.size(), item.arrivedAt);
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
