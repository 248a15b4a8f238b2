// The script format: command-set lines framed as the window frames them, directives, and
// errors that name the line before anything could be sent.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "runner/script.h"
#include "runner/script_file.h"
#include "runner/script_lines.h"
#include "sim_test_support.h"

namespace kestrova {
namespace {

using simtest::framed;
using simtest::kSi;
using simtest::kStx;

// A checked script's steps in run order, as a run reads them.
struct Parsed {
    Script script;
    // Prompts and value questions stand here beside the commands, and a repeat block's steps come
    // once per pass, so an index is a place in the run and not in the file.
    std::vector<ScriptStep> steps;
    // Kept apart from the steps, so a pause's place among the commands is not recorded.
    std::vector<int> pauses;
};

// Goes through the text twice: ParseScript checks it whole, then a cursor reads the same text
// again step by step. The checks are EXPECT because ASSERT needs a function that returns void, so
// a text with errors carries on with an empty Script.
Parsed parsed(const std::string& text, ScriptStart start = {}) {
    ScriptParse result = ParseScript(text, "t.txt", start);
    EXPECT_TRUE(result.errors.empty()) << (result.errors.empty() ? "" : result.errors[0].text());
    Parsed out;
    out.script = result.script.value_or(Script{});
    TextScriptLines lines(text);
    ScriptCursor cursor(out.script, lines);
    // next() gives nothing both at the end and when the lines fail, so the error has to be looked
    // at after the loop.
    while (std::optional<ScriptOp> op = cursor.next()) {
        if (op->kind == ScriptOp::Kind::Command) {
            out.steps.push_back(std::move(op->step));
        } else {
            out.pauses.push_back(op->pauseMs);
        }
    }
    EXPECT_EQ(cursor.error(), "");
    return out;
}

TEST(Script, ACommandSetRunsAsItStandsWithTheCatalogueChoosingEachFraming) {
    // Blank lines and comments send nothing; an unknown code keeps the framing in force, as
    // it does in the window.
    const Parsed script =
        parsed("44\r\n; a comment\r\n\r\n   \r\n0210123\nXY\r041\r\n55\\x1C9\r\n");
    ASSERT_EQ(script.steps.size(), 5u);
    // The script's own escape takes two hex digits, so the 9 after 1C is a character by itself. A
    // C++ escape would swallow the 9 as well, which is why the last literal is split in two.
    const std::vector<std::pair<std::string, int>> want = {
        {framed(kStx, "44"), 1},
        {framed(kSi, "0210123"), 5},
        {framed(kSi, "XY"), 6},
        {framed(kSi, "041"), 7},
        {framed(kStx, "55\x1C"
                      "9"),
         8},
    };
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(script.steps[k].frame, want[k].first) << k;
        EXPECT_EQ(script.steps[k].line, want[k].second) << k;
        EXPECT_EQ(script.steps[k].answer, AnswerExpect::Ack);
        EXPECT_TRUE(script.steps[k].responses.empty());
    }
    // The check works out the number of steps without a run; it must agree with what the cursor
    // handed out.
    EXPECT_EQ(script.script.stepCount, 5u);
    // The framing in force before the first line is the settings file's.
    EXPECT_EQ(parsed("XY", ScriptStart{1, false}).steps[0].frame, framed(kSi, "XY"));
}

// Step indexes below follow the run: 0 to 2 are the single commands, 3 to 11 are three passes of
// 72, 72, 53, and 12 is the line command. A line added to the script shifts them all.
TEST(Script, DirectivesSetExpectationsForTheNextCommandAndSettingsUntilChanged) {
    const Parsed script = parsed(";@timeout 500\n"
                                 ";@quiet 0\n"
                                 ";@expect response <STX>44*\n"
                                 ";@expect decoded Firmware/Revision: *\n"
                                 "44\n"
                                 ";@EXPECT NAK\n"
                                 "99\n"
                                 ";@framing none\n"
                                 "44\n"
                                 ";@pause 20\n"
                                 ";@repeat 3\n"
                                 ";@repeat 2\n"
                                 ";@expect silence\n"
                                 "72\n"
                                 ";@end\n"
                                 "53\n"
                                 ";@end\n"
                                 ";@dialect udv\n"
                                 ";@expect line Kestrova*\n"
                                 "/ver\n");
    // In run order: the repeat blocks unrolled.
    ASSERT_EQ(script.steps.size(), 13u);
    const ScriptStep& first = script.steps[0];
    EXPECT_EQ(first.timeoutMs, 500);
    EXPECT_EQ(first.quietMs, 0);
    // The response and decoded directives before one command fill the two halves of a single
    // expected response; they do not ask for two answers.
    ASSERT_EQ(first.responses.size(), 1u);
    EXPECT_EQ(first.responses[0].shown.value_or(""), "<STX>44*");
    EXPECT_EQ(first.responses[0].decoded.value_or(""), "Firmware/Revision: *");
    // Written ";@EXPECT NAK" in the script, so capitals make no difference to a directive or its
    // keyword.
    EXPECT_EQ(script.steps[1].answer, AnswerExpect::Nak);
    EXPECT_TRUE(script.steps[1].responses.empty()); // expectations last for one command
    // Without framing the command's characters go out bare, with no start or end byte.
    EXPECT_EQ(script.steps[2].frame, "44");
    for (const std::size_t k : {3u, 4u, 6u, 7u, 9u, 10u}) {
        EXPECT_EQ(script.steps[k].text, "72") << k;
        // The directive stands inside the inner block, so it is met again on each pass and covers
        // all six 72s, not just the first.
        EXPECT_EQ(script.steps[k].answer, AnswerExpect::Silence) << k;
        EXPECT_EQ(script.steps[k].timeoutMs, 500) << k;
    }
    EXPECT_EQ(script.steps[5].text, "53");
    // The silence was used up by the 72 before it, so 53 is back to the acknowledgement a command
    // expects by default.
    EXPECT_EQ(script.steps[5].answer, AnswerExpect::Ack);
    // In this dialect the command goes out as typed and ends in a newline.
    EXPECT_EQ(script.steps[12].frame, "/ver\n");
    EXPECT_TRUE(script.steps[12].udv);
    // An expected line is stored in the same field as an expected response.
    EXPECT_EQ(script.steps[12].responses[0].shown.value_or(""), "Kestrova*");
    // A pause is an operation of the run but not a step, so the count below leaves it out.
    EXPECT_EQ(script.pauses, std::vector<int>{20});
    // 3 single commands, 3 x (2 x 72 + 53), the line command.
    EXPECT_EQ(script.script.stepCount, 3u + 9u + 1u);
}

// The operator's words go with the next step, whatever it is, kept as written, and with it
// only.
TEST(Script, AdviceBelongsToTheNextStepAlone) {
    const Parsed script = parsed(";@name keypad cancel\n"
                                 ";@advice Cancel key does not answer: change the keypad\n"
                                 "72\n"
                                 "44\n"
                                 ";@advice  Look at the display  \n"
                                 ";@prompt Does the display show HELLO?\n"
                                 ";@advice Scan the label on the back\n"
                                 ";@ask serial \"Scan the label\"\n");
    // The prompt and the question are steps like the two commands, which is why each can take an
    // advice.
    ASSERT_EQ(script.steps.size(), 4u);
    EXPECT_EQ(script.steps[0].name, "keypad cancel");
    EXPECT_EQ(script.steps[0].advice, "Cancel key does not answer: change the keypad");
    EXPECT_EQ(script.steps[1].advice, "");
    // Blanks around the text are dropped; those between its words stay.
    EXPECT_EQ(script.steps[2].advice, "Look at the display");
    EXPECT_EQ(script.steps[3].advice, "Scan the label on the back");
}

TEST(Script, EveryPassThroughARepeatBlockSendsTheSameStepsAsTheFileReads) {
    // A setting changed inside a block is in force from its line on in the file, so the
    // first command of the second pass still has the setting from before the block; the
    // catalogue's framing (SI/SO after 02) is that of the file's order as well.
    const Parsed script = parsed(";@repeat 2\n"
                                 ";@name first\n"
                                 "44\n"
                                 ";@timeout 500\n"
                                 ";@wait-port 30\n"
                                 "0210\n"
                                 "XY\n"
                                 ";@end\n"
                                 "XY\n");
    // Two passes of three commands, then the one after the block. The passes start at 0 and 3, so
    // k + 1 is 0210 and k + 2 is XY.
    ASSERT_EQ(script.steps.size(), 7u);
    for (const std::size_t k : {0u, 3u}) {
        EXPECT_EQ(script.steps[k].name, "first") << k;
        // Step 3 follows steps that ran with 500, yet it has the default again. At the start of a
        // new pass the cursor must put back the settings in force when the block began.
        EXPECT_EQ(script.steps[k].timeoutMs, kDefaultStepTimeoutMs) << k;
        EXPECT_EQ(script.steps[k].frame, framed(kStx, "44")) << k;
        EXPECT_EQ(script.steps[k + 1].timeoutMs, 500) << k;
        EXPECT_EQ(script.steps[k + 1].waitPortSeconds, 30) << k;
        EXPECT_EQ(script.steps[k + 2].frame, framed(kSi, "XY")) << k;
        // Unlike the timeout, wait-port holds for one command, so XY no longer has the 30 seconds
        // given to 0210.
        EXPECT_EQ(script.steps[k + 2].waitPortSeconds, 0) << k;
        EXPECT_EQ(script.steps[k + 2].name, "") << k;
    }
    EXPECT_EQ(script.steps[6].frame, framed(kSi, "XY"));
    EXPECT_EQ(script.steps[6].line, 9);
}

// A text's lines, counting what a cursor asks of them; told to, they stop with a reason.
class WatchedLines final : public ScriptLineSource {
public:
    // The parameter has been moved from by the time lines_ is built, so lines_ takes the member
    // text_ instead. That works because text_ is declared first, and members are built in the
    // order of their declaration.
    explicit WatchedLines(std::string text) : text_(std::move(text)), lines_(text_) {}

    bool next(std::string& line, bool& tooLong) override {
        // Tested before a line is taken: with failAfter at 2, two lines are given and the third
        // call fails without moving lines_ on.
        if (failAfter && reads >= *failAfter) {
            error_ = "the lines went away";
            return false;
        }
        const bool got = lines_.next(line, tooLong);
        // Reaching the end is not counted as a read, while the lines of a replayed block count
        // again on each pass.
        reads += got ? 1 : 0;
        return got;
    }
    std::uint64_t offset() const override { return lines_.offset(); }
    bool seek(std::uint64_t offset) override {
        // Noted before it is tried, so the list holds what the cursor asked for even if the seek
        // fails.
        seeks.push_back(offset);
        return lines_.seek(offset);
    }
    std::string error() const override { return error_; }

    std::size_t reads = 0;
    std::vector<std::uint64_t> seeks;
    // While this is unset, the lines run to their natural end.
    std::optional<std::size_t> failAfter;

private:
    std::string text_;
    TextScriptLines lines_;
    std::string error_;
};

TEST(Script, ARunReadsTheLinesItIsHandedAsItReachesThemAndReplaysABlockFromItsPlace) {
    // Its length is the offset of the block's first line: 14 bytes for the timeout line, 3 for 44
    // and 11 for the repeat line make 28.
    const std::string head = ";@timeout 500\n44\n;@repeat 3\n";
    const std::string text = head + "99\n;@end\n72\n";
    const ScriptParse parse = ParseScript(text, "t.txt");
    ASSERT_TRUE(parse.script.has_value());

    WatchedLines lines(text);
    ScriptCursor cursor(*parse.script, lines);
    const std::optional<ScriptOp> first = cursor.next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->step.text, "44");
    EXPECT_EQ(lines.reads, 2u); // nothing read ahead of the step
    std::vector<std::string> rest;
    while (const std::optional<ScriptOp> op = cursor.next()) {
        rest.push_back(op->step.text);
        EXPECT_EQ(op->step.timeoutMs, 500);
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"99", "99", "99", "72"}));
    // The block is read again from the line after its ";@repeat", once per pass after the
    // first: never held in memory.
    EXPECT_EQ(lines.seeks, (std::vector<std::uint64_t>{head.size(), head.size()}));
    EXPECT_EQ(cursor.error(), "");
    // Must stay after the comparison above, because it adds a seek of its own to the list.
    cursor.rewind();
    EXPECT_EQ(lines.seeks.back(), 0u);
    ASSERT_TRUE(cursor.next().has_value());

    // Lines that can no longer be read end the run with the source's reason.
    WatchedLines failing(text);
    // The timeout line and 44 are the two lines given, enough for one step. The ";@repeat" line is
    // the first that cannot be read.
    failing.failAfter = 2;
    ScriptCursor broken(*parse.script, failing);
    EXPECT_TRUE(broken.next().has_value());
    EXPECT_FALSE(broken.next().has_value());
    // The cursor puts the script's name in front of the reason the source gave.
    EXPECT_EQ(broken.error(), "t.txt: the lines went away");
}

TEST(Script, AFileIsReadAgainAsTheRunGoesAndAChangedFileEndsTheRun) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "kestrova-script-test.txt").string();
    {
        // The braces close the stream, so the text is in the file before it is read. Binary mode
        // keeps each newline a single byte on Windows too.
        std::ofstream out(path, std::ios::binary);
        out << ";@repeat 3\n44\n;@end\n";
    }
    const ScriptParse read = ReadScriptFile(path);
    ASSERT_TRUE(read.script.has_value());
    EXPECT_EQ(read.script->stepCount, 3u);
    FileScriptLines lines(*read.script);
    ScriptCursor cursor(*read.script, lines);
    EXPECT_TRUE(cursor.next().has_value());
    {
        std::ofstream out(path, std::ios::binary);
        // Opening for writing empties the file first, so 26 other bytes now stand where the 20
        // checked ones were.
        out << "something else altogether\n";
    }
    // Going back to the start makes the cursor ask for lines again, and that is when the change
    // has to be noticed.
    cursor.rewind();
    EXPECT_FALSE(cursor.next().has_value());
    EXPECT_NE(cursor.error().find("changed after it was checked"), std::string::npos)
        << cursor.error();
    std::remove(path.c_str());
}

// The first error of each text is compared, its message by a fragment, so the wording around the
// fragment can change freely. A text with an error must give no Script at all, or part of it could
// still be run.
TEST(Script, ErrorsNameTheFileAndLineAndWhatIsWrong) {
    struct Case {
        std::string text;
        // Counted from 1; 0 marks a fault of the whole file, whose text carries no line number.
        int line;
        std::string fragment;
    };
    const Case cases[] = {
        {"44\n;@expect maybe\n44", 2, "expect what"},
        {";@timeout soon\n44", 1, "timeout needs milliseconds"},
        {";@pause -5\n44", 1, "pause needs milliseconds"},
        {"44\n;@repeat 2\n44", 2, "repeat without a matching end"},
        {"44\n;@end", 2, "end without a repeat"},
        {"44\n;@repeat 0\n44\n;@end", 2, "repeat needs a count"},
        {";@repeat 2\n;@end\n44", 1, "holds no command"},
        {"44\n;@expect ack", 2, "no command after it"},
        {";@frobnicate\n44", 1, "unknown directive \"frobnicate\""},
        {";@expect line x\n44", 1, "use expect response"},
        {";@dialect udv\n;@expect response x\n/ver", 2, "use expect line"},
        {";@expect nak\n;@expect response x\n44", 3, "cannot expect a response"},
        {";@framing sideways\n44", 1, "framing is auto, stx, siso or none"},
        {"; only comments\n", 0, "no command to send"},
        {";@name\n44", 1, "name needs a text"},
        {";@wait-port soon\n44", 1, "wait-port needs seconds"},
        {"44\n;@name x", 2, "no command after it"},
        {";@advice\n44", 1, "advice needs the text an operator reads"},
        {"44\n;@advice Change the keypad", 2, "no command after it"},
        // One name for two steps would merge their histories in the report and the store;
        // the error is at the second step and names the first.
        {";@name boot\n44\n;@repeat 2\n99\n;@name boot\n72\n;@end", 6,
         "the name \"boot\" is given to the step at line 2 too"},
        {";@repeat 1000000000\n;@repeat 1000000000\n44\n;@end\n;@end", 1,
         "multiply out to more than 1000000000000 steps"},
        {std::string(kMaxScriptLineBytes + 1, '4') + "\n", 1, "line longer than 65536 bytes"},
        // A binary file's bytes are written printable in the message.
        {std::string(";@\x01\x9B\n44", 6), 1, "unknown directive \"<SOH><0x9B>\""},
    };
    for (const Case& c : cases) {
        const ScriptParse result = ParseScript(c.text, "dir/suite.txt");
        EXPECT_FALSE(result.script.has_value()) << c.text;
        // ASSERT leaves the test here, because front() on an empty list is undefined.
        ASSERT_FALSE(result.errors.empty()) << c.text;
        const ScriptError& error = result.errors.front();
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_NE(error.message.find(c.fragment), std::string::npos)
            << c.text << " -> " << error.message;
        const std::string prefix =
            c.line > 0 ? "dir/suite.txt:" + std::to_string(c.line) + ": " : "dir/suite.txt: ";
        // Searching backwards from position 0 can match at position 0 and nowhere else, so this
        // says the text starts with the prefix.
        EXPECT_EQ(error.text().rfind(prefix, 0), 0u) << error.text();
    }
}

TEST(Script, AFileThatCannotBeReadIsOneErrorNamingItAndTheReason) {
    // The folder is the system's temporary directory, which is there without any setup. /dev/zero
    // opens and reads without end, so it has to be refused for what it is and not by reading it.
    const std::pair<std::string, std::string> cases[] = {
        {"/nonexistent/kestrova/script.txt",
         "/nonexistent/kestrova/script.txt: cannot open the script file (No such file or "
         "directory)"},
        {std::filesystem::temp_directory_path().string(),
         std::filesystem::temp_directory_path().string() + ": is a folder, not a script file"},
#ifndef _WIN32
        {"/dev/zero", "/dev/zero: is not a regular file"},
#endif
    };
    for (const auto& [path, text] : cases) {
        const ScriptParse result = ReadScriptFile(path);
        ASSERT_EQ(result.errors.size(), 1u) << path;
        EXPECT_EQ(result.errors[0].text(), text);
    }
}

TEST(Script, ManyErrorsAreCutShortWithACount) {
    std::string text;
    for (std::size_t k = 0; k < kMaxScriptErrors + 5; ++k) {
        text += ";@bogus\n";
    }
    // The closing 44 gives the text a command to send; a script without one is an error too and
    // could upset the count.
    const ScriptParse result = ParseScript(text + "44\n", "many.txt");
    // The errors up to the limit are kept, and one more entry says how many were left out, here
    // the 5 added above the limit.
    ASSERT_EQ(result.errors.size(), kMaxScriptErrors + 1);
    EXPECT_EQ(result.errors.back().text(), "many.txt: 5 more errors");
}

TEST(Script, PatternsMatchTheWholeTextWithStarQuestionMarkAndBackslash) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // A name such as <STX> is plain text to the matcher, five characters and not one byte. In
    // "a*b*c" the first star may stop at either b of "aXXbYYbZc", but the c must be the last
    // character, so the text without it fails. A question mark needs exactly one character and
    // fails on an empty text. A backslash makes the next star or question mark literal, and stars
    // side by side act as one.
    const Case cases[] = {
        {"<STX>44*", "<STX>44KT-PP 01.02.03<ETX>", true},
        {"<STX>44V*", "<STX>44KT-PP 01.02.03<ETX>", false},
        {"<STX>44", "<STX>44KT", false},
        {"*<ETX>", "<STX>44KT<ETX>", true},
        {"<STX>4?KT*", "<STX>44KT<ETX>", true},
        {"a*b*c", "aXXbYYbZc", true},
        {"a*b*c", "aXXbYYbZ", false},
        {"*", "", true},
        {"", "", true},
        {"?", "", false},
        {"\\*x", "*x", true},
        {"\\*x", "ax", false},
        {"\\?", "?", true},
        {"**a**", "bab", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesPattern(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
    }
}

} // namespace
} // namespace kestrova
