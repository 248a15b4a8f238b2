/*
 * Tests reading and editing of INI text, first in memory through ProfileText and then on disk
 * through ProfileFile. The read tests fix which lines count as sections and keys and how values
 * are trimmed. The write tests compare whole byte strings, because an edit may touch only its own
 * line and must keep comments, line ends and odd bytes. The file tests add what the disk brings
 * in: a missing file, a folder that does not exist and a symbolic link.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/profile_file.h"
#include "fixtures.h"

namespace kestrova {
namespace {

using namespace std::string_literals;
using test::readBytes;
using test::readFixture;
using test::TempDir;

TEST(ProfileRead, HandWrittenFileFindsSectionsAndKeysWithoutRegardToCase) {
    const ProfileText profile(readFixture("hand_written.ini"));
    struct Case {
        const char* section;
        const char* key;
        // An empty optional means the key was not found, which is a different answer from a key
        // with an empty value.
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"COMSettings", "ComPort", "7 ; dock on COM7"},
        {"COMSETTINGS", "settings", "19200,n,8,1"},
        {"MenuSettings", "ViewMode", "1"}, // the first section of the name decides
        {"Notes", "VIEWMODE", "99"},
        {"MenuSettings", "ClearMode", "1"},             // the commented line is no key
        {"FontSettings", "TermName", "Lucida Console"}, // one pair of quotes dropped
        {"FontSettings", "TermSize", "9.75"},
        {"FontSettings", "TermBold", std::nullopt},
        {"WindowSettings", "Settings", std::nullopt},
        {"MenuSetting", "ViewMode", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profile.get(c.section, c.key), c.value) << c.section << '/' << c.key;
    }
}

TEST(ProfileRead, LineSyntax) {
    // One text holds many line forms at once. Blanks around names and values go, but one pair of
    // matching quotes protects the blanks inside it. A line without an equals sign or without a
    // name gives no key, and neither does a key before the first section.
    const ProfileText profile("orphan=1\n"
                              "[ Spaced ]  trailing text\n"
                              "\t key\t=\t value \t\r\n"
                              "empty=\n"
                              "quoted=\"  padded  \"\n"
                              "single='x'\n"
                              "mismatched=\"x'\n"
                              "lonequote=\"\n"
                              "inner=a\"b\"\n"
                              "; hidden=1\n"
                              "[broken header\n"
                              "after=still in Spaced\n"
                              "=nameless\n"
                              "bytes=\x01\xff\x80"
                              "\n"
                              "noline");
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"Spaced", "key", "value"},
        {"Spaced", "empty", ""},
        {"Spaced", "quoted", "  padded  "},
        {"Spaced", "single", "x"},
        {"Spaced", "mismatched", "\"x'"},
        {"Spaced", "lonequote", "\""},
        {"Spaced", "inner", "a\"b\""},
        {"Spaced", "; hidden", std::nullopt},
        {"Spaced", "after", "still in Spaced"},
        {"Spaced", "bytes", "\x01\xff\x80"},
        {"Spaced", "orphan", std::nullopt},
        {"Spaced", "noline", std::nullopt},
        {"", "orphan", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profile.get(c.section, c.key), c.value) << c.section << '/' << c.key;
    }
    // The header without a closing bracket opens no section, which is also why the key after it
    // still belongs to "Spaced". The keys before the first header do not create a nameless
    // section.
    EXPECT_EQ(profile.sectionNames(), std::vector<std::string>{"Spaced"});
}

TEST(ProfileRead, GetSectionListsKeysInFileOrder) {
    const ProfileText profile("[PortMap]\r\nCOM3=/dev/ttyUSB0\r\n; note\r\ncom4 = /dev/pts/7\r\n"
                              "COM3=second\r\n[Other]\r\nCOM5=x\r\n");
    // A repeated key is listed each time and keeps its spelling, so a caller that wants one value
    // per name has to choose.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"COM3", "/dev/ttyUSB0"}, {"com4", "/dev/pts/7"}, {"COM3", "second"}};
    EXPECT_EQ(profile.getSection("portmap"), expected);
    EXPECT_TRUE(profile.getSection("Missing").empty());
}

TEST(ProfileRead, ReadLimitsCutValuesAndDefaults) {
    const std::string long300(300, 'p');
    const ProfileText profile("[S]\nlong=" + long300 + "\nshort=abc\n");
    // The limit counts characters of the value itself, so 39 returns exactly 39 of the 300.
    EXPECT_EQ(profile.getLimited("S", "long", "", 39), std::string(39, 'p'));
    EXPECT_EQ(profile.getLimited("S", "long", "", 254), std::string(254, 'p'));
    EXPECT_EQ(profile.getLimited("S", "short", "dflt", 39), "abc");
    // A default goes through the same treatment as a value: trailing blanks are dropped here, and
    // the next line cuts it to the limit.
    EXPECT_EQ(profile.getLimited("S", "missing", "dflt  \t", 39), "dflt");
    EXPECT_EQ(profile.getLimited("S", "missing", "abcdef", 3), "abc");
    EXPECT_EQ(profile.getLimited("Nope", "short", "1", 39), "1");
}

TEST(ProfileWrite, ReplacesOnlyTheValueOfTheKeysLine) {
    const std::string original = readFixture("hand_written.ini");
    ProfileText profile(original);
    // The blank in " 2" is written as given and lands after the equals sign. Section and key are
    // matched without regard to case, and the names in the file keep their own spelling.
    ASSERT_TRUE(profile.set("MENUSETTINGS", "VIEWMODE", " 2"));
    EXPECT_EQ(profile.bytes(), readFixture("hand_written_viewmode_2.ini"));
    // The same key name in another section must stay untouched.
    EXPECT_EQ(profile.get("Notes", "ViewMode"), "99");
}

TEST(ProfileWrite, AddsAMissingKeyAfterTheLastKeyOfItsSection) {
    ProfileText profile("[A]\nx=1\n; comment for B\n\n[B]\ny=2\n");
    // The new line goes straight after x=1, not before the next header, so the comment that
    // belongs to [B] stays with it.
    ASSERT_TRUE(profile.set("a", "NewKey", "v"));
    EXPECT_EQ(profile.bytes(), "[A]\nx=1\nNewKey=v\n; comment for B\n\n[B]\ny=2\n");

    ProfileText headerOnly("[A]\n\n[B]\n");
    ASSERT_TRUE(headerOnly.set("B", "k", "v"));
    // Writing to the earlier section second checks that the insertion point is found in the text
    // as it now stands. A section without keys takes the new one right below its header.
    ASSERT_TRUE(headerOnly.set("A", "k", "w"));
    EXPECT_EQ(headerOnly.bytes(), "[A]\nk=w\n\n[B]\nk=v\n");

    ProfileText noFinalLineEnd("[A]\r\nx=1");
    ASSERT_TRUE(noFinalLineEnd.set("A", "y", "2"));
    // The old last line had no line end, so it gets one to separate it from the new key, and the
    // new last line again has none.
    EXPECT_EQ(noFinalLineEnd.bytes(), "[A]\r\nx=1\r\ny=2");
}

TEST(ProfileWrite, AddsAMissingSectionAtTheEndInTheFilesLineEnds) {
    // Existing line ends are copied, and a text without any gets CR LF. An unfinished last line is
    // closed first: "[A]\nx=1" gains "\n" before the new header.
    struct Case {
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"", "[New]\r\nk=v\r\n"},
        {"; only a comment", "; only a comment\r\n[New]\r\nk=v\r\n"},
        {"[A]\nx=1\n", "[A]\nx=1\n[New]\nk=v\n"},
        {"[A]\nx=1", "[A]\nx=1\n[New]\nk=v\n"},
        {"[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n[New]\r\nk=v\r\n"},
    };
    for (const Case& c : cases) {
        ProfileText profile(c.before);
        ASSERT_TRUE(profile.set("New", "k", "v"));
        EXPECT_EQ(profile.bytes(), c.after) << c.before;
    }
}

TEST(ProfileWrite, KeepsCrLfAndEveryOtherByte) {
    // The s suffix keeps the zero byte in the value of X and everything after it; as a plain C
    // string the text would stop there.
    const std::string original = "; \xe9t\xe9\r\n[COMSettings]\r\nComPort= 1\r\nX=\x00\x01y\r\n\r\n"
                                 "[WindowSettings]\r\nSettings= 1, 2, 3, 4\r\n"s;
    ProfileText profile(original);
    // The value grows by one character, so all later bytes move without changing.
    ASSERT_TRUE(profile.set("COMSettings", "ComPort", " 12"));
    ASSERT_TRUE(profile.set("WindowSettings", "WindowState", " 2"));
    const std::string expected =
        "; \xe9t\xe9\r\n[COMSettings]\r\nComPort= 12\r\nX=\x00\x01y\r\n\r\n"
        "[WindowSettings]\r\nSettings= 1, 2, 3, 4\r\nWindowState= 2\r\n"s;
    EXPECT_EQ(profile.bytes(), expected);
}

TEST(ProfileWrite, WriteThenReadGivesTheValueAsTheProfileFunctionsRead) {
    ProfileText profile;
    struct Case {
        const char* value;
        const char* readBack;
    };
    const Case cases[] = {{" 3", "3"}, {"", ""}, {"a=b;c", "a=b;c"}, {"\"q\"", "q"}};
    for (const Case& c : cases) {
        // Each round overwrites the same key, so the profile still holds a single line after the
        // loop.
        ASSERT_TRUE(profile.set("S", "k", c.value));
        EXPECT_EQ(profile.get("S", "k"), c.readBack) << c.value;
    }
    // The quotes remain in the file; only reading drops them. That is why "\"q\"" was read back as
    // "q" above.
    EXPECT_EQ(profile.bytes(), "[S]\r\nk=\"q\"\r\n");
}

TEST(ProfileWrite, RefusesWhatCouldNotBeReadBack) {
    const std::string original = "[S]\nk=1\n";
    ProfileText profile(original);
    // Each of these would come back as something else or not at all: outer blanks are trimmed,
    // "S]" closes the header early, "a=b" splits at its equals sign, "[k" looks like a header and
    // ";k" like a comment.
    const std::pair<const char*, const char*> badNames[] = {
        {"", "k"},   {" S", "k"},  {"S]", "k"}, {"S\n", "k"}, {"S", ""},
        {"S", "k "}, {"S", "a=b"}, {"S", "[k"}, {"S", ";k"},  {"S", "k\r"},
    };
    for (const auto& [section, key] : badNames) {
        EXPECT_FALSE(profile.set(section, key, "v")) << section << '/' << key;
    }
    // A line break inside a value would end the line and leave the rest as a line of its own.
    EXPECT_FALSE(profile.set("S", "k", "two\nlines"));
    EXPECT_FALSE(profile.set("S", "k", "cr\r"));
    EXPECT_EQ(profile.bytes(), original);
}

TEST(ProfileFile, MissingFileReadsEmptyAndIsCreatedByAWrite) {
    const TempDir dir("missing_file");
    const ProfileFile file(dir.path() / "Tester.INI");
    // A missing file counts as an empty profile, so the first start of a program needs no special
    // case.
    EXPECT_TRUE(file.read().bytes().empty());
    ASSERT_TRUE(file.writeKey("COMSettings", "ComPort", " 3"));
    EXPECT_EQ(readBytes(file.path()), "[COMSettings]\r\nComPort= 3\r\n");
    // The second write has to start from what the first one stored, or ComPort would be lost.
    ASSERT_TRUE(file.writeKey("COMSettings", "Settings", "9600,e,7,1"));
    EXPECT_EQ(readBytes(file.path()), "[COMSettings]\r\nComPort= 3\r\nSettings=9600,e,7,1\r\n");
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(ProfileFile, OneKeyWriteLeavesTheRestOfAHandWrittenFileByteForByte) {
    const TempDir dir("hand_written");
    const std::filesystem::path path = dir.path() / "Tester.INI";
    // Works on a copy, so the stored fixture stays as it is for the other tests.
    std::filesystem::copy_file(test::fixturePath("hand_written.ini"), path);
    const ProfileFile file(path);
    ASSERT_TRUE(file.writeKey("MenuSettings", "ViewMode", " 2"));
    EXPECT_EQ(readBytes(path), readFixture("hand_written_viewmode_2.ini"));
}

TEST(ProfileFile, RefusedEditOrUnwritableFolderLeavesNoFile) {
    const TempDir dir("refused");
    const ProfileFile file(dir.path() / "Tester.INI");
    EXPECT_FALSE(file.writeKey("S", "k", "line\nbreak"));
    // The edit is refused before anything reaches the disk, so not even an empty file appears.
    EXPECT_FALSE(std::filesystem::exists(file.path()));
    // The parent folder is not created for the caller; the write reports failure instead.
    const ProfileFile nowhere(dir.path() / "no such folder" / "Tester.INI");
    EXPECT_FALSE(nowhere.writeKey("S", "k", "v"));
}

#ifndef _WIN32
// Symbolic links are made freely only on POSIX systems; Windows asks for a privilege.
TEST(ProfileFile, WritingThroughALinkKeepsTheLink) {
    const TempDir dir("link");
    const std::filesystem::path target = dir.path() / "real.ini";
    const std::filesystem::path link = dir.path() / "Tester.INI";
    { std::ofstream(target, std::ios::binary) << "[A]\nx=1\n"; }
    std::filesystem::create_symlink(target, link);
    // Replacing the file at the link's own path would turn the link into a regular file, so the
    // write has to reach the target.
    ASSERT_TRUE(ProfileFile(link).writeKey("A", "x", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(target), "[A]\nx=2\n");
}
#endif

} // namespace
} // namespace kestrova
