// What a failed step says it got: the form a pattern is matched against, so a pasted "got"
// matches; the LRC's verdict; and the note when a pattern missed only by the LRC or the end
// character.

#include <gtest/gtest.h>

#include "framing/frame_builder.h"
#include "runner/script.h"
#include "runner/verdict_text.h"

namespace kestrova {
namespace {

// start + body + end + the LRC the device would send (or `lrc` when given).
std::string frame(char start, const std::string& body, char end, int lrc = -1) {
    std::string text = body + end;
    AddLRC(text = std::string(1, start) + text);
    if (lrc >= 0) {
        text.back() = static_cast<char>(lrc);
    }
    return text;
}

TEST(VerdictText, GotIsTheMatchedFormWithTheLrcVerdictAndTheBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {frame('\x02', "720", '\x03'), "<STX>720<ETX> (LRC ok) [02 37 32 30 03 36]"},
        {frame('\x02', "720", '\x03', 0xEE),
         "<STX>720<ETX> (LRC wrong: 0xEE, want 0x36) [02 37 32 30 03 EE]"},
        {frame('\x02', "44\xA5\x1C", '\x03'),
         "<STX>44<0xA5><FS><ETX> (LRC ok) [02 34 34 A5 1C 03 BA]"},
        {frame('\x0F', "02", '\x0E'), "<SI>02<SO> (LRC ok) [0F 30 32 0E 0C]"},
        {frame('\x02', "a\\b*", '\x03'), "<STX>a\\\\b\\*<ETX> (LRC ok) [02 61 5C 62 2A 03 76]"},
    };
    for (const auto& [bytes, got] : cases) {
        EXPECT_EQ(FrameGotText(bytes), got);
        // Pasted into ";@expect response", the "got" matches the frame it came from.
        const std::string pasted = got.substr(0, got.find(" (LRC"));
        EXPECT_TRUE(MatchesPattern(pasted, FrameMatchText(bytes))) << pasted;
    }
    EXPECT_EQ(LineGotText("V1.02\r\n"), "V1.02 [56 31 2E 30 32 0D 0A]");
    EXPECT_EQ(HexText(std::string(5, 'A'), 3), "41 41 41 ...");
}

TEST(VerdictText, APastedGotMatchesOnlyTheAnswerItCameFrom) {
    // The device's own text "<0xEE>", "*" and "?" against the byte 0xEE and other text: each
    // "got", pasted, matches its own answer and none of the others.
    const std::string answers[] = {
        frame('\x02', "44<0xEE>", '\x03'),
        frame('\x02', "44\xEE", '\x03'),
        frame('\x02', "44*", '\x03'),
        frame('\x02', "44X", '\x03'),
        frame('\x02', "44?<STX>", '\x03'),
        frame('\x02', "44?\x02", '\x03'),
    };
    for (const std::string& from : answers) {
        const std::string got = FrameGotText(from);
        const std::string pasted = got.substr(0, got.find(" (LRC"));
        for (const std::string& other : answers) {
            EXPECT_EQ(MatchesPattern(pasted, FrameMatchText(other)), other == from)
                << pasted << " against " << FrameGotText(other);
        }
    }
    const std::string got = FrameGotText(answers[0]);
    EXPECT_EQ(got.substr(0, got.find(" (LRC")), "<STX>44\\<0xEE><ETX>");
    // A script's "<" that names no byte is the device's "<", as it always was.
    EXPECT_TRUE(MatchesPattern("<STX>a<b*", FrameMatchText(frame('\x02', "a<b", '\x03'))));
    EXPECT_TRUE(MatchesPattern("<STX>a\\<b<ETX>", FrameMatchText(frame('\x02', "a<b", '\x03'))));
}

TEST(VerdictText, APatternThatMissedByTheLrcOrTheEndCharacterSaysSo) {
    const std::string version = frame('\x02', "44V1.02", '\x03');
    const std::string lrc(1, version.back());
    struct Case {
        std::string pattern;
        std::string frame;
        std::string hint; // a fragment; empty: no hint
    };
    const Case cases[] = {
        {"<STX>44V1.02<ETX>" + lrc, version, "holds the frame's LRC \"" + lrc + "\""},
        {"<STX>720<ETX>6", frame('\x02', "720", '\x03'), "holds the frame's LRC \"6\""},
        {"<STX>44V1.0*" + lrc, version, "holds the frame's LRC"},
        {"<STX>44V1.02", version, "leaves out the end character <ETX>"},
        {"<SI>02", frame('\x0F', "02", '\x0E'), "leaves out the end character <SO>"},
        {"<STX>44V1.03<ETX>", version, ""},
        {"<STX>44V1.02<ETX>", version, ""}, // it matches: nothing to say
    };
    for (const Case& c : cases) {
        const std::string hint = FramePatternHint(c.pattern, c.frame);
        if (c.hint.empty()) {
            EXPECT_EQ(hint, "") << c.pattern;
        } else {
            EXPECT_NE(hint.find(c.hint), std::string::npos) << c.pattern << " -> " << hint;
        }
    }
    EXPECT_NE(LinePatternHint("V1.02<CR><LF>", "V1.02\r\n").find("holds the line end <CR><LF>"),
              std::string::npos);
    EXPECT_EQ(LinePatternHint("V1.0*", "V1.02\r\n"), "");
}

} // namespace
} // namespace kestrova
