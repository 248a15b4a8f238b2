/*
 * Pins the text format of command sets in both directions: bytes split into entries, and entries
 * written back as lines ended by CR LF. A table of small inputs fixes the splitting rules,
 * generated files probe the entry limit, and round trips tie parser and writer together. Where
 * ParseCommandSetBytes also reports the lines it dropped, ParseCommandSet returns the entries
 * alone, and the two must agree on them.
 */
#include "cmdsets/command_set_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

using Entries = std::vector<std::string>;

struct ParseCase {
    const char* name;
    // A std::string with an explicit length can hold a NUL; the "nul inside a line" row has 8
    // bytes that a plain literal would cut after the first.
    std::string bytes;
    Entries expected;
};

// Only truly empty lines vanish. In "a\n\rb" the empty line between the two ends is skipped, while
// a line of spaces or a tab is an entry.
const ParseCase kParseCases[] = {
    {"crlf", "44\r\n45\r\n", {"44", "45"}},
    {"lf only", "44\n45\n", {"44", "45"}},
    {"cr only", "44\r45\r", {"44", "45"}},
    {"mixed ends", "a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
    {"lf cr is two ends", "a\n\rb", {"a", "b"}},
    {"cr cr lf", "a\r\r\nb", {"a", "b"}},
    {"blank lines skipped", "\r\na\r\n\r\n\r\nb\r\n\r\n", {"a", "b"}},
    {"line of spaces kept", "a\r\n   \r\nb\r\n", {"a", "   ", "b"}},
    {"line of a tab kept", "\t\r\n", {"\t"}},
    {"last line without end", "a\r\nb", {"a", "b"}},
    {"single line without end", "44", {"44"}},
    {"lone cr at end", "a\r", {"a"}},
    {"outer spaces kept", "  44  \r\n", {"  44  "}},
    {"escapes kept as typed", "01\\x1C\\X1c9\\\\\r\n", {"01\\x1C\\X1c9\\\\"}},
    {"comment kept", "; reset sequence\r\n72\r\n", {"; reset sequence", "72"}},
    {"nul inside a line",
     std::string("a\0b\r\n\0\r\n", 8),
     {std::string("a\0b", 3), std::string(1, '\0')}},
    {"empty file", "", {}},
    {"only line ends", "\r\n\n\r\r\r\n", {}},
};

TEST(ParseCommandSet, SplitsLinesAsTheTableSays) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        const ParsedCommandSet parsed = ParseCommandSetBytes(c.bytes);
        EXPECT_EQ(parsed.entries, c.expected);
        // Skipped blank lines must not be counted as dropped; only entries past the limit are.
        EXPECT_EQ(parsed.droppedLines, 0u);
        EXPECT_EQ(ParseCommandSet(c.bytes), c.expected);
    }
}

// Every byte but the two line-end bytes belongs to the command text, high bytes included:
// no code page may alter them on the way in or out.
TEST(ParseCommandSet, EveryOtherByteValueSurvivesBothWays) {
    std::string line;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n') {
            line.push_back(static_cast<char>(b));
        }
    }
    // 256 byte values less CR and LF.
    ASSERT_EQ(line.size(), 254u);
    // The second copy has no line end, so the parser must also keep all 254 bytes of an unfinished
    // last line; the writer ends both.
    const std::string file = line + "\r\n" + line;
    EXPECT_EQ(ParseCommandSet(file), (Entries{line, line}));
    EXPECT_EQ(SerializeCommandSet({line, line}), line + "\r\n" + line + "\r\n");
}

std::string NumberedLines(std::size_t count, const std::string& lineEnd) {
    std::string bytes;
    for (std::size_t i = 1; i <= count; ++i) {
        bytes += "cmd" + std::to_string(i) + lineEnd;
    }
    return bytes;
}

TEST(ParseCommandSet, TakesTheFirstEntriesUpToTheLimitAndCountsTheRest) {
    struct LimitCase {
        std::size_t lines;
        std::size_t dropped;
    };
    // The limit is 1001 entries: 1001 lines all fit, 1002 lose one, and 1500 lose 499.
    const LimitCase cases[] = {{1000, 0}, {1001, 0}, {1002, 1}, {1500, 499}};
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.lines);
        // Blank lines between do not count towards the limit.
        const ParsedCommandSet parsed = ParseCommandSetBytes(NumberedLines(c.lines, "\r\n\r\n"));
        const std::size_t kept = c.lines - c.dropped;
        ASSERT_EQ(parsed.entries.size(), kept);
        EXPECT_EQ(parsed.entries.front(), "cmd1");
        // Numbering starts at 1, so the last entry kept also names the count: with 1500 lines it
        // is "cmd1001".
        EXPECT_EQ(parsed.entries.back(), "cmd" + std::to_string(kept));
        EXPECT_EQ(parsed.droppedLines, c.dropped);
        EXPECT_EQ(ParseCommandSet(NumberedLines(c.lines, "\n")).size(), kept);
    }
}

TEST(SerializeCommandSet, WritesEachEntryWithCrLfInOrder) {
    EXPECT_EQ(SerializeCommandSet({}), "");
    EXPECT_EQ(SerializeCommandSet({"44", "  ", ";c", "\\x1C"}), "44\r\n  \r\n;c\r\n\\x1C\r\n");
    // Writing is not capped: a list grown past the limit by sending is saved whole.
    EXPECT_EQ(SerializeCommandSet(Entries(1200, "x")).size(), 1200u * 3);
}

TEST(SerializeCommandSet, ParsesBackToTheSameEntries) {
    // No set here holds an empty entry or one with CR or LF inside, because such entries could not
    // come back the same. The last set is exactly at the limit, so nothing is cut on reading.
    const Entries sets[] = {
        {},
        {"44"},
        {" ", "  lead", "trail  ", "\t", std::string("\0\xFF\x80", 3), "; note", "72\\x1C"},
        Entries(kMaxCommandSetEntries, "same"),
    };
    for (const Entries& entries : sets) {
        EXPECT_EQ(ParseCommandSet(SerializeCommandSet(entries)), entries);
    }
}

TEST(SerializeCommandSet, BlankLinesOfAReadFileDoNotComeBack) {
    // The lone CR after b and the CR LF behind it enclose an empty line, which goes; the line of
    // two spaces stays, and c gains a line end.
    const std::string read = "a\n\n\nb\r\r\n  \r\nc";
    EXPECT_EQ(SerializeCommandSet(ParseCommandSet(read)), "a\r\nb\r\n  \r\nc\r\n");
}

} // namespace
} // namespace kestrova
