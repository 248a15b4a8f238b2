// The record's file names, its headers, its settings section, and finding text in the pane.
#include "record/record_header.h"
#include "record/session_log_files.h"
#include "record/text_find.h"
#include "log_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrova {
namespace {

using recordtest::linesOf;

// Checks the text side of recording: file names built from a fixed time, header lines appended to
// a string, settings kept in a ProfileText, and searches over one short text. Which files exist is
// answered by a callback over a set, so name collisions can be chosen freely. Expected texts are
// compared byte for byte, CRLF line ends included. The settings test carries one profile from
// write to write, so its steps depend on their order.
TEST(SessionLogFiles, DatedNamesWireTraceNamesAndTakenNames) {
    // The last field, 999, leaves no mark: the name is not rounded up to second 08.
    const LocalTime t{2026, 12, 16, 14, 3, 7, 999};
    EXPECT_EQ(SessionLogFileName(t), "kestrova-2026-12-16_14-03-07.log");
    EXPECT_TRUE(IsSessionLogFileName(SessionLogFileName(t)));
    // Near misses: a one-digit second, no date, another extension, a space for the underscore, a
    // capital first letter, and nothing at all.
    for (const char* other :
         {"kestrova-2026-12-16_14-03-0.log", "session.log", "kestrova-2026-12-16_14-03-07.txt",
          "kestrova-2026-12-16 14-03-07.log", "Kestrova-2026-12-16_14-03-07.log", ""}) {
        EXPECT_FALSE(IsSessionLogFileName(other)) << other;
    }

    std::set<std::string> taken;
    const auto exists = [&taken](const std::string& path) { return taken.count(path) > 0; };
    EXPECT_EQ(SessionLogPathIn("/logs", t, exists), "/logs/kestrova-2026-12-16_14-03-07.log");
    EXPECT_EQ(SessionLogPathIn("/logs/", t, exists), "/logs/kestrova-2026-12-16_14-03-07.log");
    taken.insert("/logs/kestrova-2026-12-16_14-03-07.log");
    // With the plain name and -2 both taken the result is -3; the plain name counts as the first,
    // so there is no -1.
    taken.insert("/logs/kestrova-2026-12-16_14-03-07-2.log");
    EXPECT_EQ(SessionLogPathIn("/logs", t, exists), "/logs/kestrova-2026-12-16_14-03-07-3.log");

    // The mark goes before the extension of the file name alone: the dot in the folder a.b is not
    // one, nor is the leading dot of .hidden. Without an extension it goes at the end.
    const std::pair<const char*, const char*> wires[] = {
        {"/a/session.log", "/a/session.wire.log"},   {"/a/session", "/a/session.wire"},
        {"/a.b/session", "/a.b/session.wire"},       {"/a/.hidden", "/a/.hidden.wire"},
        {"C:\\logs\\x.txt", "C:\\logs\\x.wire.txt"},
    };
    for (const auto& [log, wire] : wires) {
        EXPECT_EQ(WireTracePathFor(log), wire) << log;
    }
    EXPECT_EQ(FolderOf("/a/b.log"), "/a");
    // The root keeps its slash, which tells it apart from a bare name, whose folder is empty.
    EXPECT_EQ(FolderOf("/b.log"), "/");
    EXPECT_EQ(FolderOf("b.log"), "");
    EXPECT_EQ(FileNameOf("C:\\logs\\b.log"), "b.log");
}

TEST(RecordHeader, NamesProgramPortLineSettingsAndSettingsFileOnCommentLines) {
    RecordHeader header{"Kestrova Tester 01.02.03", "COM41", "/tmp/pinpad", "9600,e,7,1",
                        "/home/op/Kestrova Tester.INI"};
    std::string log;
    AppendRecordHeader(log, RecordFileKind::SessionLog, header);
    EXPECT_EQ(log, "# Kestrova Tester 01.02.03 session log\r\n"
                   "# Port: COM41 (/tmp/pinpad)\r\n"
                   "# Line settings: 9600,e,7,1\r\n"
                   "# Settings file: /home/op/Kestrova Tester.INI\r\n");
    // A value cannot break its line; what is not known is said so.
    header = {"Kestrova Tester 01.02.03", "COM1", "", "", ""};
    // CR and LF each turn into one space, hence the two spaces in the expected line; the forged
    // port line stays part of the line settings.
    header.lineSettings = "9600\r\n# Port: COM9";
    std::string wire;
    AppendRecordHeader(wire, RecordFileKind::WireTrace, header);
    EXPECT_EQ(wire, "# Kestrova Tester 01.02.03 wire trace\r\n"
                    "# Port: COM1\r\n"
                    "# Line settings: 9600  # Port: COM9\r\n"
                    "# Settings file: (none)\r\n");
    std::string gone;
    AppendFileGoneLine(gone, "/logs/rig.log", "2026-12-16 14:05:00.456");
    EXPECT_EQ(gone, "# /logs/rig.log was deleted or moved while recording (noticed "
                    "2026-12-16 14:05:00.456); this new file goes on from there\r\n");
    for (const std::string& line : linesOf(log + wire + gone)) {
        EXPECT_TRUE(IsRecordHeaderLine(line)) << line;
    }
    EXPECT_FALSE(IsRecordHeaderLine("2026-12-16 14:05:00.456 # not a header\r\n"));
}

TEST(SessionLogSettings, TheSectionRoundTripsAndLeavesTheRestOfTheFileAlone) {
    ProfileText profile("[COMSettings]\r\nComPort= 3\r\n; a comment\r\n");
    EXPECT_FALSE(ReadSessionLogSettings(profile).logging);
    EXPECT_EQ(ReadSessionLogSettings(profile).target().path, "");

    ASSERT_TRUE(WriteSessionLogSettings(profile, {true, "/home/op/logs", ""}));
    EXPECT_EQ(profile.bytes(), "[COMSettings]\r\nComPort= 3\r\n; a comment\r\n"
                               "[SessionLog]\r\nLogging=True\r\nFolder=/home/op/logs\r\nFile=\r\n");
    // With File empty the target is the folder; further down, a file given beside a folder wins.
    SessionLogSettings read = ReadSessionLogSettings(profile);
    EXPECT_TRUE(read.logging);
    EXPECT_EQ(read.target().path, "/home/op/logs");
    EXPECT_TRUE(read.target().folder);

    ASSERT_TRUE(WriteSessionLogSettings(profile, {true, "/home/op", "/home/op/bench.log"}));
    read = ReadSessionLogSettings(profile);
    EXPECT_EQ(read.target().path, "/home/op/bench.log");
    EXPECT_FALSE(read.target().folder);

    ASSERT_TRUE(WriteSessionLogSettings(profile, {false, "/home/op", ""}));
    EXPECT_EQ(ReadSessionLogSettings(profile).target().path, "");  // off: no start-up record
    EXPECT_EQ(ReadSessionLogSettings(profile).folder, "/home/op"); // the folder is kept

    // The folder is acceptable, but the line break in the file name refuses the whole write, and
    // no part of it may reach the profile.
    const std::string before = profile.bytes();
    EXPECT_FALSE(WriteSessionLogSettings(profile, {true, "/ok", "/bad\r\nname"}));
    EXPECT_EQ(profile.bytes(), before);
    EXPECT_TRUE(
        ReadSessionLogSettings(ProfileText("[sessionlog]\nlogging=true\nfile=x\n")).logging);
}

TEST(TextFind, NextAndPreviousWrapAndHonourCase) {
    // The three matches start at 0, 9 and 22, the two Latin-1 letters sit at 25 and 26, and the
    // length is 27.
    const std::string text = "ACK rcvd\nack sent\nNAK\nAck\xC9\xE9";
    struct Case {
        const char* needle;
        std::size_t from;
        FindDirection direction;
        bool matchCase;
        std::optional<std::size_t> position;
        bool wrapped;
    };
    using D = FindDirection;
    // A forward search accepts a match starting at from itself, a backward one only a match
    // starting before it. So stepping forward goes on from position + 1 (0, 9, 22, then round to
    // 0) and stepping backward from the position itself (22, 9, 0, then round to 22).
    const Case cases[] = {
        {"ack", 0, D::Forward, false, 0, false},
        {"ack", 1, D::Forward, false, 9, false},
        {"ack", 10, D::Forward, false, 22, false},
        {"ack", 23, D::Forward, false, 0, true}, // past the last: round to the first
        {"ack", 0, D::Forward, true, 9, false},
        {"ack", 10, D::Forward, true, 9, true}, // the only one, found again after wrapping
        {"ACK", 1, D::Forward, true, 0, true},
        {"ack", 22, D::Backward, false, 9, false},
        {"ack", 9, D::Backward, false, 0, false},
        {"ack", 0, D::Backward, false, 22, true},      // before the first: round to the last
        {"Ack", 100, D::Backward, true, 22, false},    // beyond the end counts as the end
        {"\xE9\xC9", 0, D::Forward, false, 25, false}, // Latin-1 letters fold too
        {"\xE9\xC9", 0, D::Forward, true, std::nullopt, false},
        {"nope", 0, D::Forward, false, std::nullopt, false},
        {"", 0, D::Forward, false, std::nullopt, false},
        {"a much longer needle than the whole text itself", 0, D::Backward, false, std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        const auto hit = FindText(text, c.needle, c.from, c.direction, c.matchCase);
        // Asserted, since reading c.position below needs both sides to agree; wrapped is compared
        // only on a hit.
        ASSERT_EQ(hit.has_value(), c.position.has_value()) << c.needle << " from " << c.from;
        if (hit) {
            EXPECT_EQ(hit->position, *c.position) << c.needle << " from " << c.from;
            EXPECT_EQ(hit->wrapped, c.wrapped) << c.needle << " from " << c.from;
        }
    }
}

} // namespace
} // namespace kestrova
