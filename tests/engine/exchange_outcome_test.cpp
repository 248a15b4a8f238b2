/*
 * Plays short scripts of events into an ExchangeOutcome and compares the status text it ends with.
 * A script is a list of Event values with times in seconds; play() feeds them in order to sent(),
 * taken(), tick() and notSent(), and returns text(). No clock is read, so silence is produced
 * simply by a tick with a late enough time. The remaining tests check the deadline between those
 * calls and the way time spans are written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/exchange_outcome.h"

namespace kestrova {
namespace {

// One event of an exchange: a send, an item taken, or time passing.
struct Event {
    // The two send kinds differ in what is awaited: after Send the text speaks of an ACK, after
    // SendLine only of an answer. The item and lrcValid fields below are read for Item events
    // alone, and the two NotSent kinds ignore the time.
    enum Kind { Send, SendLine, Item, Tick, NotSentLost, NotSentClosed } kind;
    double at;
    RxItemKind item = RxItemKind::Ack;
    bool lrcValid = true;
};

Event send(double at) {
    return {Event::Send, at};
}
Event sendLine(double at) {
    return {Event::SendLine, at};
}
Event item(RxItemKind kind, double at, bool lrcValid = true) {
    return {Event::Item, at, kind, lrcValid};
}
Event tick(double at) {
    return {Event::Tick, at};
}

// Starts from a fresh outcome on every call, so cases can't influence each other. Only the final
// text is returned; a wrong text in the middle of a script goes unnoticed unless a shorter case
// ends there.
std::string play(const std::vector<Event>& events) {
    ExchangeOutcome outcome;
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::Send:
        case Event::SendLine:
            // The second argument is true for a framed send, which expects an ACK, and false for
            // the line dialect.
            outcome.sent(e.at, e.kind == Event::Send);
            break;
        case Event::Item: {
            // Only the kind and the LRC verdict are filled in. The time goes in as an argument of
            // its own, not through the item.
            RxItem taken;
            taken.kind = e.item;
            taken.lrcValid = e.lrcValid;
            outcome.taken(taken, e.at);
            break;
        }
        case Event::Tick:
            outcome.tick(e.at);
            break;
        case Event::NotSentLost:
        case Event::NotSentClosed:
            outcome.notSent(e.kind == Event::NotSentLost);
            break;
        }
    }
    return outcome.text();
}

TEST(ExchangeOutcome, EventsInTextOut) {
    using K = RxItemKind;
    struct Case {
        const char* what;
        std::vector<Event> events;
        const char* text;
    };
    // Spans count from the latest send, not from the ACK: sent at 10 and answered at 10.5 reads
    // 500 ms even with an ACK at 10.01. Silence begins exactly 3 s after the send, so a tick at
    // 12.999 changes nothing and one at 13.0 does. A later answer still replaces the silence text,
    // and a new send discards what was known before.
    const Case cases[] = {
        {"nothing sent yet", {}, ""},
        {"items with nothing sent", {item(K::Ack, 1), item(K::Frame, 2)}, ""},
        {"just sent", {send(10)}, "waiting for ACK"},
        {"ACK", {send(10), item(K::Ack, 10.012)}, "ACK 12 ms"},
        {"ACK and answer",
         {send(10), item(K::Ack, 10.012), item(K::Frame, 10.240)},
         "ACK, answer 240 ms"},
        {"answer without ACK", {send(10), item(K::Frame, 10.3)}, "answer 300 ms, no ACK"},
        {"NAK", {send(10), item(K::Nak, 10.02)}, "NAK"},
        {"wrong LRC without ACK", {send(10), item(K::Frame, 10.2, false)}, "answer with wrong LRC"},
        {"wrong LRC after ACK",
         {send(10), item(K::Ack, 10.01), item(K::Frame, 10.2, false)},
         "ACK, answer with wrong LRC"},
        {"a good repeat after a wrong LRC",
         {send(10), item(K::Ack, 10.01), item(K::Frame, 10.2, false), item(K::Frame, 10.5)},
         "ACK, answer 500 ms"},
        {"silence", {send(10), tick(12.9), tick(13.0)}, "no ACK after 3 s"},
        {"not yet silence", {send(10), tick(12.999)}, "waiting for ACK"},
        {"ACK and then silence", {send(10), item(K::Ack, 10.05), tick(20)}, "ACK 50 ms"},
        {"a late answer after the silence",
         {send(10), tick(13), item(K::Frame, 14.5)},
         "answer 4500 ms, no ACK"},
        {"a repeat starts again",
         {send(10), tick(13), send(13.1), item(K::Ack, 13.2)},
         "ACK 100 ms"},
        {"the answer decides, later items do not",
         {send(10), item(K::Ack, 10.01), item(K::Frame, 10.2), item(K::Nak, 10.3),
          item(K::Eot, 10.4)},
         "ACK, answer 200 ms"},
        {"NAK after ACK is no refusal of this frame",
         {send(10), item(K::Ack, 10.01), item(K::Nak, 10.1)},
         "ACK 10 ms"},
        {"EOT as the end", {send(10), item(K::Ack, 10.01), item(K::Eot, 10.09)}, "ACK, EOT 90 ms"},
        {"cut answer",
         {send(10), item(K::Ack, 10.01), item(K::Dropped, 11.5)},
         "ACK, answer cut off"},
        {"line dialect answer", {sendLine(10), item(K::Line, 10.25)}, "answer 250 ms"},
        {"line dialect silence", {sendLine(10), tick(13.5)}, "no answer after 3 s"},
        {"line dialect waiting", {sendLine(10)}, "waiting for answer"},
        {"not sent, port lost", {{Event::NotSentLost, 10}}, "not sent: port lost"},
        {"not sent, port closed", {{Event::NotSentClosed, 10}}, "not sent: port closed"},
        {"nothing awaited for a command not sent",
         {send(9), item(K::Ack, 9.01), {Event::NotSentLost, 10}, tick(14), item(K::Frame, 14.5)},
         "not sent: port lost"},
        {"a send after it starts again",
         {{Event::NotSentLost, 10}, send(20), item(K::Ack, 20.01)},
         "ACK 10 ms"},
        {"long spans in seconds",
         {send(10), item(K::Ack, 10.01), item(K::Frame, 22.34)},
         "ACK, answer 12.3 s"},
    };
    // A failed EXPECT doesn't stop the loop, so the description is printed to tell which case went
    // wrong.
    for (const Case& c : cases) {
        EXPECT_EQ(play(c.events), c.text) << c.what;
    }
}

TEST(ExchangeOutcome, DeadlineOnlyWhileNothingIsHeard) {
    ExchangeOutcome outcome;
    EXPECT_FALSE(outcome.deadline());
    outcome.sent(5.0, true);
    // Has to be an ASSERT, since the next line dereferences the optional, which is undefined when
    // it is empty.
    ASSERT_TRUE(outcome.deadline());
    // The send at 5.0 plus the 3 s allowed for silence.
    EXPECT_DOUBLE_EQ(*outcome.deadline(), 8.0);
    outcome.tick(8.0);
    EXPECT_FALSE(outcome.deadline()); // the silence has been told
    outcome.sent(9.0, true);
    RxItem ack;
    ack.kind = RxItemKind::Ack;
    // An ACK alone ends the wait, although no answer has come yet.
    outcome.taken(ack, 9.1);
    EXPECT_FALSE(outcome.deadline());
    outcome.sent(10.0, true);
    outcome.notSent(true);
    EXPECT_FALSE(outcome.deadline()); // nothing to wait for
}

// Below ten seconds a span is shown in whole milliseconds, from there on in seconds with one
// decimal. 0.0124 s is 12.4 ms and becomes 12, and 9.9994 s still counts as milliseconds. A
// negative span, from times out of order, is shown as zero.
TEST(ExchangeOutcome, SpansRoundAndNeverGoNegative) {
    EXPECT_EQ(SpanText(0.0124), "12 ms");
    EXPECT_EQ(SpanText(-0.5), "0 ms");
    EXPECT_EQ(SpanText(9.9994), "9999 ms");
    EXPECT_EQ(SpanText(10.0), "10.0 s");
}

} // namespace
} // namespace kestrova
