#pragma once

#include <optional>
#include <string>

#include "link/receive_engine.h"

// What the last command sent came to, told in a few words ("ACK 12 ms", "ACK, answer 240 ms",
// "NAK", "answer with wrong LRC", "no ACK after 3 s", "not sent: port lost"). Events go in with their times (seconds
// on one monotonic clock); the text comes out. No clock, no Qt: the face that shows it passes
// the times and asks again when deadline() comes.
namespace kestrova {

class ExchangeOutcome {
public:
    // With nothing heard this long after the send, the exchange counts as unanswered.
    static constexpr double kSilenceSeconds = 3.0;

    // A command went out (each repeat starts the exchange again). `expectsAck`: the framed
    // dialect, where the device acknowledges; false for the line dialect, where the answer
    // line is all that comes.
    void sent(double now, bool expectsAck);
    // A command went nowhere: the port was lost (`portLost`) or is closed. Nothing is
    // awaited for it.
    void notSent(bool portLost);
    // The receive rules took an item.
    void taken(const RxItem& item, double now);
    // Time passes; at kSilenceSeconds after a send with nothing heard, the silence counts.
    void tick(double now);

    // Empty before the first send.
    std::string text() const;
    // When tick() can next change the text; nothing when time alone changes nothing.
    std::optional<double> deadline() const;

private:
    enum class Stage { None, Waiting, Acked, Answered, BadAnswer, Refused, Cut, Ended, NotSent };

    Stage stage_ = Stage::None;
    bool expectsAck_ = true;
    bool acked_ = false;
    bool silent_ = false;
    bool portLost_ = false;
    double sentAt_ = 0.0;
    double ackAt_ = 0.0;
    double answerAt_ = 0.0;
};

// "12 ms" below ten seconds, "12.3 s" above; negative spans count as 0.
std::string SpanText(double seconds);

} // namespace kestrova
