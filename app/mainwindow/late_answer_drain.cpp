/*
 * Collects what still arrives after a stopped test run and decides when to stop listening. Bytes
 * and timer ticks take the same path: take() empties the receive engine of what it can complete,
 * queuing replies and descriptions, then checkEnd() tests the time limits. Times are seconds on
 * the caller's clock, while the limits are in milliseconds. Once done, further bytes and ticks are
 * ignored, but queued replies and texts can still be fetched.
 */
#include "app/mainwindow/late_answer_drain.h"

#include <algorithm>

#include "framing/control_chars.h"
#include "framing/display.h"

namespace kestrova {

namespace {

double seconds(int ms) {
    return static_cast<double>(std::max(ms, 0)) / 1000.0;
}

std::string describe(const RxItem& item) {
    switch (item.kind) {
    case RxItemKind::Frame:
        return FormatForDisplay(item.bytes, 0) +
               (item.reply == ACK ? " (ACK sent)" : " (NAK sent)");
    case RxItemKind::Dropped:
        return DroppedLineText(item);
    default:
        return FormatForDisplay(item.bytes, 0);
    }
}

} // namespace

// rx_ is built on buffer_, so buffer_ must stay declared before it. The quiet time counts from the
// stop: with the default limits and no bytes, a stop at 10.0 ends at 10.2.
LateAnswerDrain::LateAnswerDrain(DrainLimits limits, double now)
    : limits_(limits), rx_(buffer_), stoppedAt_(now), lastActivity_(now) {}

void LateAnswerDrain::received(std::string_view bytes, double now) {
    if (done_ || bytes.empty()) {
        return;
    }
    rx_.received(bytes, now);
    // Set before checkEnd(), or bytes arriving after a long pause could end the drain in the very
    // call that brought them.
    lastActivity_ = now;
    take(now);
    checkEnd(now);
}

void LateAnswerDrain::tick(double now) {
    if (done_) {
        return;
    }
    take(now); // an unfinished frame may be due to be given up
    checkEnd(now);
}

void LateAnswerDrain::take(double now) {
    for (;;) {
        RxTake taken = limits_.udv ? rx_.takeLine(now) : rx_.takeFramed(now);
        // Stray bytes can come without an item, so they are listed before the loop may return.
        if (!taken.junk.empty()) {
            items_.push_back(std::to_string(taken.junk.size()) + " stray byte" +
                             (taken.junk.size() == 1 ? "" : "s"));
        }
        if (!taken.item) {
            return;
        }
        if (taken.item->kind == RxItemKind::Frame) {
            outgoing_ += taken.item->reply;
        }
        items_.push_back(describe(*taken.item));
    }
}

void LateAnswerDrain::checkEnd(double now) {
    // A partly received frame holds off the quiet end, but not the overall limit.
    const bool quiet = rx_.empty() && now >= lastActivity_ + seconds(limits_.quietMs);
    if (quiet || now >= stoppedAt_ + seconds(limits_.limitMs)) {
        done_ = true;
        rx_.clear();
    }
}

std::string LateAnswerDrain::takeOutgoing() {
    std::string out;
    out.swap(outgoing_);
    return out;
}

std::vector<std::string> LateAnswerDrain::takeLateItems() {
    std::vector<std::string> out;
    out.swap(items_);
    return out;
}

std::optional<double> LateAnswerDrain::nextDeadline() const {
    if (done_) {
        return std::nullopt;
    }
    double next = stoppedAt_ + seconds(limits_.limitMs);
    if (rx_.empty()) {
        next = std::min(next, lastActivity_ + seconds(limits_.quietMs));
    } else {
        // An unfinished frame or line is given up after this long without a byte.
        next = std::min(next, rx_.lastByteAt() + std::max(kPartialFrameTimeoutSeconds,
                                                          kUdvLineGraceSeconds));
    }
    return next;
}

} // namespace kestrova
