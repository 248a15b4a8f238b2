// The session log's text: stamps, the pane's lines behind them, and the wire trace's lines.
#include "record/log_clock.h"
#include "record/pane_log_lines.h"
#include "record/wire_trace.h"
#include "log_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// Formatting clamps each field instead of rejecting it. In the out-of-range case month 0 becomes
// 01, day 99 becomes 31, hour -1 becomes 00, minute 61 becomes 59 and millisecond 5000 becomes
// 999. Second 75 becomes 60, not 59, which leaves room for a leap second.
TEST(LogStamp, FormatsFixedWidthAndReadsBack) {
    const LocalTime t{2026, 12, 16, 14, 3, 7, 123};
    EXPECT_EQ(FormatLogStamp(t), "2026-12-16 14:03:07.123");
    EXPECT_EQ(FormatFileStamp(t), "2026-12-16_14-03-07");
    const auto back = ParseLogStamp("2026-12-16 14:03:07.123");
    ASSERT_TRUE(back);
    EXPECT_EQ(FormatLogStamp(*back), "2026-12-16 14:03:07.123");
    // Out-of-range fields are held to their width, so every stamp has the same length.
    EXPECT_EQ(FormatLogStamp({123456, 0, 99, -1, 61, 75, 5000}), "9999-01-31 00:59:60.999");
    // Parsing is strict where formatting is lenient: missing milliseconds, a letter among the
    // digits, other separators and month 13 are each refused.
    for (const char* bad : {"", "2026-12-16 14:03:07", "2026-12-16 14:03:07.12x",
                            "2026/12/16 14:03:07.123", "2026-13-16 14:03:07.123"}) {
        EXPECT_FALSE(ParseLogStamp(bad)) << bad;
    }
}

TEST(LogStamp, LocalTimeAgreesWithTheSystemsOwnConversion) {
    // 42 ms is well under half a second, so to_time_t yields the same whole second whether the
    // library truncates or rounds.
    const auto when = system_clock::from_time_t(1'800'000'000) + milliseconds(42);
    const std::time_t whole = system_clock::to_time_t(when);
    // The result is copied at once because localtime returns a pointer to shared storage that a
    // later conversion may overwrite.
    const std::tm parts = *std::localtime(&whole);
    const LocalTime local = LocalTimeAt(when);
    EXPECT_EQ(local.year, parts.tm_year + 1900);
    EXPECT_EQ(local.hour, parts.tm_hour);
    EXPECT_EQ(local.second, parts.tm_sec);
    EXPECT_EQ(local.millisecond, 42);
}

// The clock reads its time through the lambda, so the test moves time by changing now. A reading
// earlier than the last stamp repeats that stamp.
TEST(LogClock, StampsFollowTheClockToTheMillisecondAndNeverGoBackwards) {
    auto now = system_clock::from_time_t(1'800'000'000);
    LogClock clock([&now] { return now; });
    std::vector<std::string> stamps;
    // Added up, these steps put the clock at 0, 1, 999, 1000, 2000, -3000, -2999, 3001, 3004 and
    // 3003 ms. Readings 5 and 6 lie before 2000 and repeat stamp 4; reading 9 lies before 3004 and
    // repeats stamp 8.
    const int stepsMs[] = {0, 1, 998, 1, 1000, -5000, 1, 6000, 3, -1};
    for (const int step : stepsMs) {
        now += milliseconds(step);
        stamps.push_back(clock.stamp());
    }
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        ASSERT_TRUE(ParseLogStamp(stamps[i])) << stamps[i];
        if (i > 0) {
            // Comparing text is the same as comparing time here, since stamps have a fixed width
            // and run from year down to millisecond.
            EXPECT_GE(stamps[i], stamps[i - 1]) << i;
        }
    }
    // The date and time take 19 characters and the dot one more, so the milliseconds start at
    // offset 20.
    EXPECT_EQ(stamps[1].substr(20), "001");
    EXPECT_EQ(stamps[2].substr(20), "999");
    EXPECT_EQ(stamps[3].substr(20), "000"); // the next second
    EXPECT_NE(stamps[3].substr(0, 19), stamps[2].substr(0, 19));
    EXPECT_EQ(stamps[5], stamps[4]); // clock set back 5 s: the last stamp again
    EXPECT_EQ(stamps[6], stamps[4]);
    EXPECT_GT(stamps[7], stamps[4]); // caught up again
    EXPECT_EQ(stamps[9], stamps[8]);
}

using recordtest::linesOf;

// Three different times show which piece a line's stamp came from. A line keeps the time of the
// piece that began it, so the acknowledgement arriving at t2 leaves no trace of t2 in the log.
TEST(PaneLogLines, EachLineGetsTheTimeItBeganAndContinuedLinesReadAsInThePane) {
    PaneLogLines lines;
    std::string log;
    const std::string t1 = "2026-12-16 14:03:07.100";
    const std::string t2 = "2026-12-16 14:03:07.250";
    const std::string t3 = "2026-12-16 14:03:07.600";
    lines.appended("Sent  --> <STX>44<ETX><ETX>", t1, log); // the echo line stays open
    EXPECT_TRUE(lines.lineOpen());
    lines.appended(" (ACK rcvd)\r\n", t2, log); // continues it: no stamp of its own
    EXPECT_FALSE(lines.lineOpen());
    // One piece may hold several lines; each gets a stamp of its own, here both t3. The control
    // byte \x7f passes through unchanged.
    lines.appended("Rcvd <--  <STX>44KT<ETX>\x7f (ACK sent)\r\nDecoded response -> x\r\n", t3, log);
    lines.appended("\r", t3, log); // a CR LF split across pieces is one line end
    lines.appended("\n", t3, log);
    EXPECT_EQ(log, t1 + " Sent  --> <STX>44<ETX><ETX> (ACK rcvd)\r\n" + t3 +
                       " Rcvd <--  <STX>44KT<ETX>\x7f (ACK sent)\r\n" + t3 +
                       " Decoded response -> x\r\n" + t3 + "\r\n");
    lines.appended("", t3, log); // nothing appended, nothing logged
    EXPECT_EQ(linesOf(log).size(), 4u);
}

// The blank after a stamp belongs to the text, so a line without text has none. A CR at the end of
// a piece can't be settled until the next piece: "\r" then "\n" gives an empty line, but "\r" then
// "x" gives a blank, the CR and the x.
TEST(PaneLogLines, AnEmptyLineIsItsStampAndLineEndWithNoBlankBetween) {
    const std::string t = "2026-12-16 14:03:07.100";
    struct Case {
        std::vector<std::string> pieces;
        std::string expected;
    };
    const Case cases[] = {
        {{"\r\n"}, t + "\r\n"},
        {{"\n"}, t + "\n"},
        {{"\r", "\n"}, t + "\r\n"},
        {{"\r\n\r\nx\r\n"}, t + "\r\n" + t + "\r\n" + t + " x\r\n"},
        // A CR that no LF follows is part of the line's text.
        {{"\r", "x\r\n"}, t + " \rx\r\n"},
        {{"\rx\r\n"}, t + " \rx\r\n"},
        {{"\r\r\n"}, t + " \r\r\n"},
        {{"\r", "\r\n"}, t + " \r\r\n"},
    };
    for (const Case& c : cases) {
        PaneLogLines lines;
        std::string log;
        for (const std::string& piece : c.pieces) {
            // One PaneLogLines takes all the pieces of a case, since the state it keeps between
            // calls is what is tested.
            lines.appended(piece, t, log);
        }
        EXPECT_EQ(log, c.expected) << testing::PrintToString(c.pieces);
    }
    // A lone CR when the pane is cleared becomes the line end's.
    PaneLogLines lines;
    std::string log;
    lines.appended("\r", t, log);
    EXPECT_TRUE(lines.lineOpen());
    // The waiting CR is completed to a single CR LF. Had it been taken as text, the log would hold
    // a blank and a second CR before the line end.
    lines.cleared(log);
    lines.appended("next\r\n", t, log);
    EXPECT_EQ(log, t + "\r\n" + t + " next\r\n");
}

// The log only grows: whatever happens to the pane, an open line gets its CR LF and later text
// starts on a stamped line. Without that, "next" would run on behind "Sent  --> x".
TEST(PaneLogLines, ClearingOrReplacingThePaneEndsAnOpenLineAndKeepsTheLog) {
    const std::string t = "2026-12-16 14:03:07.100";
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. The stamp is
        // used only by the replacement, which starts a new line; a clear merely ends one.
        void (*change)(PaneLogLines&, std::string&, const std::string&);
        std::string expected;
    };
    const Case cases[] = {
        {"clear", [](PaneLogLines& l, std::string& out, const std::string&) { l.cleared(out); },
         t + " Sent  --> x\r\n" + t + " next\r\n"},
        {"replace",
         [](PaneLogLines& l, std::string& out, const std::string& s) {
             l.replaced("Please wait, trying to open COM1...\r\n", s, out);
         },
         t + " Sent  --> x\r\n" + t + " Please wait, trying to open COM1...\r\n" + t + " next\r\n"},
    };
    for (const Case& c : cases) {
        PaneLogLines lines;
        std::string log;
        lines.appended("Sent  --> x", t, log);
        c.change(lines, log, t);
        EXPECT_FALSE(lines.lineOpen()) << c.name;
        lines.appended("next\r\n", t, log);
        EXPECT_EQ(log, c.expected) << c.name;
    }
    // A clear with no open line adds nothing.
    PaneLogLines lines;
    std::string log;
    lines.cleared(log);
    EXPECT_EQ(log, "");
}

TEST(WireTrace, ChunksBecomeHexLinesThatReadBackToTheSameBytes) {
    const std::string t = "2026-12-16 14:03:07.123";
    std::string out;
    AppendWireLines(out, t, WireDirection::Tx, std::string("\x02\x34\x34\x03\x03", 5));
    AppendWireLines(out, t, WireDirection::Rx, std::string(1, '\x06'));
    // An empty chunk leaves no line at all, not even a stamp with a bare direction word.
    AppendWireLines(out, t, WireDirection::Drop, "");
    EXPECT_EQ(out, t + " TX 02 34 34 03 03\r\n" + t + " RX 06\r\n");

    // Every byte value, longer than one line: the RX lines join to exactly the chunk.
    std::string all;
    // The counter is an int because an unsigned char would wrap to 0 before reaching 256 and the
    // loop would never end.
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    out.clear();
    AppendWireLines(out, t, WireDirection::Rx, all);
    std::string joined;
    const auto lines = linesOf(out);
    // The division is exact only while the line length divides 256. With another length a shorter
    // last line would follow, and this count would be one too low.
    EXPECT_EQ(lines.size(), 256 / kWireBytesPerLine);
    for (const std::string& line : lines) {
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
        // The parser takes a line without its CR LF, so the two characters checked above are cut
        // off first.
        const auto parsed = ParseWireLine(line.substr(0, line.size() - 2));
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(parsed->stamp, t);
        EXPECT_EQ(parsed->word, "RX");
        joined += parsed->bytes;
    }
    EXPECT_EQ(joined, all);

    out.clear();
    // With no text the line ends right after the word, with no blank behind it.
    AppendWireEvent(out, t, "STOP", "");
    EXPECT_EQ(out, t + " STOP\r\n");
    out.clear();
    // CR and LF each become one blank, hence the two blanks before "(gone)". This keeps an event
    // on one line, whatever its message contains.
    AppendWireEvent(out, t, "LOST", "Port COM3 lost\r\n(gone)");
    EXPECT_EQ(out, t + " LOST Port COM3 lost  (gone)\r\n");
    // For an event word, bytes carries the text as written; only the direction lines are read as
    // hex pairs.
    const auto event = ParseWireLine(out.substr(0, out.size() - 2));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->word, "LOST");
    EXPECT_EQ(event->bytes, "Port COM3 lost  (gone)");
    // The refused lines are an empty one, a stamp with no word, half a hex pair, a digit outside
    // hex, a dash between pairs and a line without a stamp.
    for (const char* bad : {"", "2026-12-16 14:03:07.123", "2026-12-16 14:03:07.123 TX 0",
                            "2026-12-16 14:03:07.123 RX 0G", "2026-12-16 14:03:07.123 RX 06-07",
                            "garbage garbage garbage garbage"}) {
        EXPECT_FALSE(ParseWireLine(bad)) << bad;
    }
}

} // namespace
} // namespace kestrova
