/*
 * Follows one command from send to answer as a small state machine and puts its stage into words.
 * sent() or notSent() begins an exchange, taken() and tick() move it on, and text() and deadline()
 * only read it. Once answered, refused, cut off or ended, it ignores later items until the next
 * send.
 */
#include "link/exchange_outcome.h"

#include <cmath>

#include "verdict/numbers_text.h"

namespace kestrova {

std::string SpanText(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(seconds > 0.0)) {
        seconds = 0.0;
    }
    // Rounded before the unit is chosen: 9.9996 s becomes 10000 and is told in seconds, not as
    // "10000 ms".
    const double ms = std::round(seconds * 1000.0);
    if (ms < 10000.0) {
        return std::to_string(static_cast<long>(ms)) + " ms";
    }
    return SecondsText(seconds);
}

void ExchangeOutcome::sent(double now, bool expectsAck) {
    stage_ = Stage::Waiting;
    expectsAck_ = expectsAck;
    acked_ = false;
    silent_ = false;
    sentAt_ = now;
    ackAt_ = 0.0;
    answerAt_ = 0.0;
}

void ExchangeOutcome::notSent(bool portLost) {
    stage_ = Stage::NotSent;
    portLost_ = portLost;
    acked_ = false;
    silent_ = false;
}

void ExchangeOutcome::taken(const RxItem& item, double now) {
    // Still open: nothing heard yet (late answers after the silence count too), or an ACK
    // heard and the answer to come. A wrong LRC may be followed by the device's repeat.
    const bool open = stage_ == Stage::Waiting || stage_ == Stage::Acked;
    switch (item.kind) {
    case RxItemKind::Ack:
        if (stage_ == Stage::Waiting) {
            acked_ = true;
            ackAt_ = now;
            stage_ = Stage::Acked;
        }
        break;
    case RxItemKind::Nak:
        // A NAK after an ACK changes nothing, as the stage is then Acked.
        if (stage_ == Stage::Waiting) {
            answerAt_ = now;
            stage_ = Stage::Refused;
        }
        break;
    case RxItemKind::Frame:
    case RxItemKind::Line:
        // A good frame after a bad one replaces it and its time: sent at 0, bad at 0.1, good at
        // 0.24 reads "answer 240 ms".
        if (open || stage_ == Stage::BadAnswer) {
            answerAt_ = now;
            const bool good = item.kind == RxItemKind::Line || item.lrcValid;
            stage_ = good ? Stage::Answered : Stage::BadAnswer;
        }
        break;
    case RxItemKind::Dropped:
        if (open) {
            answerAt_ = now;
            stage_ = Stage::Cut;
        }
        break;
    case RxItemKind::Eot:
        if (open) {
            answerAt_ = now;
            stage_ = Stage::Ended;
        }
        break;
    }
}

void ExchangeOutcome::tick(double now) {
    if (stage_ == Stage::Waiting && now >= sentAt_ + kSilenceSeconds) {
        // The stage stays Waiting, which lets a late ACK or answer still be taken.
        silent_ = true;
    }
}

std::optional<double> ExchangeOutcome::deadline() const {
    // Without the silent_ check a time already past would be handed out again after tick() had
    // dealt with it.
    if (stage_ == Stage::Waiting && !silent_) {
        return sentAt_ + kSilenceSeconds;
    }
    return std::nullopt;
}

std::string ExchangeOutcome::text() const {
    const std::string ack = acked_ ? "ACK, " : "";
    // Before an answer this span is negative and comes out as "0 ms"; the stages without an answer
    // time don't use it.
    const std::string answerTime = SpanText(answerAt_ - sentAt_);
    switch (stage_) {
    case Stage::None:
        return {};
    case Stage::Waiting:
        if (silent_) {
            // The 3 is kSilenceSeconds written out, so the two must change together.
            return expectsAck_ ? "no ACK after 3 s" : "no answer after 3 s";
        }
        return expectsAck_ ? "waiting for ACK" : "waiting for answer";
    case Stage::Acked:
        return "ACK " + SpanText(ackAt_ - sentAt_);
    case Stage::Answered:
        // A framed answer without an ACK before it is worth a word.
        return ack + "answer " + answerTime + (expectsAck_ && !acked_ ? ", no ACK" : "");
    case Stage::BadAnswer:
        return ack + "answer with wrong LRC";
    case Stage::Refused:
        return "NAK";
    case Stage::Cut:
        return ack + "answer cut off";
    case Stage::Ended:
        return ack + "EOT " + answerTime;
    case Stage::NotSent:
        return portLost_ ? "not sent: port lost" : "not sent: port closed";
    }
    return {};
}

} // namespace kestrova
