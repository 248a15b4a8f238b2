/*
 * Checks the path from registry export text to values that can be queried. The parser looks for a
 * header, which also decides how text in hex form is decoded, then puts values into a MapRegistry
 * and collects a problem for a line it cannot read. Strings come out as UTF-8, and the text
 * converters are also tested on their own. RegExportFileRegistry puts a file in front of the
 * parser: it reads when built and again on refresh, and answers queries from what it last read.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ports/registry_export.h"
#include "ports/registry_export_file.h"
#include "ports/system_registry.h"
#include "ports/utf16.h"
#include "temp_file.h"

namespace kestrova {
namespace {

using test::fixturePath;
using test::TempFolder;

constexpr RegRoot kHklm = RegRoot::LocalMachine;

// String values in these exports come out with their closing NUL, so the expected values need it
// as well.
std::string str(std::string_view text) {
    std::string bytes(text);
    bytes += '\0';
    return bytes;
}

// Taking unsigned numbers lets bytes such as 0xFF be listed without a narrowing error; the cast
// brings them down to char.
std::string bytesOf(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (unsigned v : values) {
        bytes += static_cast<char>(v);
    }
    return bytes;
}

// One lookup in an export text of its own. An empty `expected` means that the value must be
// absent, which is not the same as a value with no bytes.
struct LookupCase {
    const char* what;
    std::string exportText;
    std::string keyPath;
    std::string valueName;
    std::optional<RegValue> expected;
};

TEST(RegExportParser, ReadsEveryKindOfValue) {
    // Both openings leave the key section open, so a case just appends its value lines. The header
    // changes how hex text is read: under REGEDIT4 the bytes of hex(1) and hex(2) are one-byte
    // text, under Version 5 those of hex(2) and hex(7) are UTF-16, so 41 00 e9 00 00 00 becomes 41
    // C3 A9 00. hex(3) stays as bytes under both.
    const std::string v4 = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Soft\\Key]\r\n";
    const std::string v5 =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Soft\\Key]\r\n";
    // Dwords are stored low byte first, so 1FF becomes FF 01 00 00. A backslash escapes a
    // backslash or a quote, but before the n it is kept. Text that is not valid UTF-8 is read in
    // the code page, while valid UTF-8 is left alone. Lines take effect in order: a later value
    // replaces the earlier one, a lone minus removes it, and a minus before a key path removes
    // that key with its subkeys.
    const std::vector<LookupCase> cases = {
        {"plain string", v4 + "\"Name\"=\"COM7\"\r\n", "Soft\\Key", "Name",
         RegValue{1, str("COM7")}},
        {"escapes in value", v4 + "\"Path\"=\"C:\\\\dir\\\\\\\"q\\\"\"\r\n", "Soft\\Key", "Path",
         RegValue{1, str("C:\\dir\\\"q\"")}},
        {"escaped quote in name", v4 + "\"a\\\"b\"=\"x\"\n", "Soft\\Key", "a\"b",
         RegValue{1, str("x")}},
        {"other backslash kept", v4 + "\"p\"=\"a\\nb\"\n", "Soft\\Key", "p",
         RegValue{1, str("a\\nb")}},
        {"default value", v4 + "@=\"dflt\"\n", "Soft\\Key", "", RegValue{1, str("dflt")}},
        {"empty string", v4 + "\"e\"=\"\"\n", "Soft\\Key", "e", RegValue{1, str("")}},
        {"code-page text comes out as UTF-8", v4 + "\"h\"=\"\x80\xE9\xFF\"\n", "Soft\\Key", "h",
         RegValue{1, str("\xE2\x82\xAC\xC3\xA9\xC3\xBF")}},
        {"UTF-8 text is kept", v4 + "\"h\"=\"Leseger\xC3\xA4t\"\n", "Soft\\Key", "h",
         RegValue{1, str("Leseger\xC3\xA4t")}},
        {"dword", v4 + "\"d\"=dword:0000000a\n", "Soft\\Key", "d",
         RegValue{4, bytesOf({10, 0, 0, 0})}},
        {"dword upper case, short, comment", v4 + "\"d\"=DWORD:1FF ; note\n", "Soft\\Key", "d",
         RegValue{4, bytesOf({0xFF, 1, 0, 0})}},
        {"hex", v4 + "\"b\"=hex:0a,ff\n", "Soft\\Key", "b", RegValue{3, bytesOf({0x0A, 0xFF})}},
        {"empty hex", v4 + "\"b\"=hex:\n", "Soft\\Key", "b", RegValue{3, ""}},
        {"hex with continuation lines", v4 + "\"b\"=hex:01,02,\\\r\n  03,04,\\\r\n  05\r\n",
         "Soft\\Key", "b", RegValue{3, bytesOf({1, 2, 3, 4, 5})}},
        {"hex(n) keeps its type", v4 + "\"q\"=hex(b):01,00,00,00,00,00,00,00\n", "Soft\\Key", "q",
         RegValue{11, bytesOf({1, 0, 0, 0, 0, 0, 0, 0})}},
        {"REGEDIT4 hex(2) stays as bytes", v4 + "\"x\"=hex(2):41,42,00\n", "Soft\\Key", "x",
         RegValue{2, str("AB")}},
        {"REGEDIT4 hex(1) in the code page comes out as UTF-8", v4 + "\"x\"=hex(1):e4,80,00\n",
         "Soft\\Key", "x", RegValue{1, str("\xC3\xA4\xE2\x82\xAC")}},
        {"REGEDIT4 hex(3) is not text", v4 + "\"x\"=hex(3):e4,80\n", "Soft\\Key", "x",
         RegValue{3, bytesOf({0xE4, 0x80})}},
        {"Version 5 hex(2) is UTF-16", v5 + "\"x\"=hex(2):41,00,e9,00,00,00\n", "Soft\\Key", "x",
         RegValue{2, str("A\xC3\xA9")}},
        {"Version 5 hex(7) keeps its NULs", v5 + "\"m\"=hex(7):61,00,00,00,62,00,00,00,00,00\n",
         "Soft\\Key", "m", RegValue{7, std::string("a\0b\0\0", 5)}},
        {"Version 5 hex(3) is not text", v5 + "\"r\"=hex(3):41,00\n", "Soft\\Key", "r",
         RegValue{3, bytesOf({0x41, 0})}},
        {"lookup ignores case", v4 + "\"PortName\"=\"COM3\"\n", "SOFT\\key", "portname",
         RegValue{1, str("COM3")}},
        {"later value wins", v4 + "\"n\"=\"1\"\n\"n\"=\"2\"\n", "Soft\\Key", "n",
         RegValue{1, str("2")}},
        {"value deleted", v4 + "\"n\"=\"1\"\n\"n\"=-\n", "Soft\\Key", "n", std::nullopt},
        {"key tree deleted",
         v4 + "\"n\"=\"1\"\n[HKEY_LOCAL_MACHINE\\Soft\\Key\\Sub]\n\"s\"=\"2\"\n"
              "[-HKEY_LOCAL_MACHINE\\Soft]\n",
         "Soft\\Key\\Sub", "s", std::nullopt},
        {"other key not found", v4 + "\"n\"=\"1\"\n", "Soft\\Other", "n", std::nullopt},
        {"short root name", "REGEDIT4\n[HKLM\\Soft\\Key]\n\"n\"=\"1\"\n", "Soft\\Key", "n",
         RegValue{1, str("1")}},
        {"LF only and leading blank lines",
         "\n\nREGEDIT4\n[HKEY_LOCAL_MACHINE\\Soft\\Key]\n\"n\"=\"1\"", "Soft\\Key", "n",
         RegValue{1, str("1")}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + v4 + "\"n\"=\"1\"\n", "Soft\\Key", "n",
         RegValue{1, str("1")}},
        {"no header: nothing read", "[HKEY_LOCAL_MACHINE\\Soft\\Key]\n\"n\"=\"1\"\n", "Soft\\Key",
         "n", std::nullopt},
        {"wrong header: nothing read", "REGEDIT5\n[HKEY_LOCAL_MACHINE\\Soft\\Key]\n\"n\"=\"1\"\n",
         "Soft\\Key", "n", std::nullopt},
    };
    for (const LookupCase& c : cases) {
        // The same key and value names recur, so a registry per case keeps one export from
        // answering for another.
        MapRegistry registry;
        parseRegExport(c.exportText, registry);
        EXPECT_EQ(registry.query(kHklm, c.keyPath, c.valueName), c.expected) << c.what;
    }
}

TEST(RegExportParser, SkipsBadLinesReportsThemAndReadsTheRest) {
    const std::string text = "REGEDIT4\n"                     // 1
                             "\"early\"=\"x\"\n"              // 2 outside a key
                             "[HKEY_LOCAL_MACHINE\\K]\n"      // 3
                             "\"d\"=dword:123456789\n"        // 4 nine digits
                             "\"b\"=hex:0g,01,\\\n"           // 5 bad byte...
                             "  \"looks\"=\"like a value\"\n" // 6 ...its continuation
                             "\"open\"=\"no end\n"            // 7
                             "garbage\n"                      // 8
                             "\"z\"=wat:1\n"                  // 9
                             "\"t\"=\"x\" trailing\n"         // 10
                             "[HKEY_NOWHERE\\K]\n"            // 11
                             "\"lost\"=\"x\"\n"               // 12 under a bad root
                             "[HKEY_LOCAL_MACHINE\\K\n"       // 13 no ]
                             "\"lost2\"=\"x\"\n"              // 14
                             "[HKEY_LOCAL_MACHINE\\K]\n"      // 15
                             "\"good\"=\"yes\"\n";            // 16
    MapRegistry registry;
    const RegExportParse result = parseRegExport(text, registry);
    EXPECT_TRUE(result.headerFound);
    EXPECT_FALSE(result.unicode);
    const std::vector<std::string> lines = {
        "line 2:",  "line 4:",  "line 5:",  "line 7:",  "line 8:", "line 9:",
        "line 10:", "line 11:", "line 12:", "line 13:", "line 14:"};
    ASSERT_EQ(result.problems.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // rfind from position 0 tests how the message starts, and the colon stops a short line
        // number from matching a longer one that begins with it.
        EXPECT_EQ(result.problems[i].rfind(lines[i], 0), 0u) << result.problems[i];
    }
    EXPECT_EQ(registry.valueCount(), 1u);
    EXPECT_EQ(registry.query(kHklm, "K", "good"), (RegValue{1, str("yes")}));
    EXPECT_EQ(registry.query(kHklm, "K", "looks"), std::nullopt);
}

TEST(RegExportParser, NoHeaderIsReportedAndAddsNothing) {
    MapRegistry registry;
    // Empty text still gives one problem: a missing header is reported, not taken for an export
    // without keys.
    const RegExportParse result = parseRegExport("", registry);
    EXPECT_FALSE(result.headerFound);
    EXPECT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(registry.valueCount(), 0u);
}

TEST(RegExportParser, SurvivesEveryTruncationOfARealExport) {
    const std::string whole = test::readFile(fixturePath("udv_unicode.reg"));
    // readFile gives an empty string for a file it cannot open; this check keeps the loop below
    // from passing with nothing to cut.
    ASSERT_GT(whole.size(), 100u);
    // The results are not looked at; getting through the loop is the test. The text is UTF-16, so
    // an odd length also cuts a two-byte unit in half. The `<=` takes in the whole text as the
    // last round.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        MapRegistry registry;
        parseRegExport(std::string_view(whole).substr(0, length), registry);
    }
    MapRegistry registry;
    const RegExportParse result = parseRegExport(whole, registry);
    EXPECT_TRUE(result.unicode);
    EXPECT_TRUE(result.problems.empty());
}

// Units are given low byte first. 3D D8 00 DE is the pair D83D DE00, which is 0x10000 + 0x3D *
// 0x400 + 0x200 = 0x1F600. A surrogate without its partner, or an odd last byte, becomes U+FFFD,
// and the unit after a lone high surrogate is still converted. The literal for that case is split
// before the A because the hex escape would otherwise take it in.
TEST(Utf16, ConvertsPairsAndReplacesBrokenInput) {
    struct Case {
        std::string utf16;
        std::string utf8;
    } cases[] = {
        {bytesOf({'A', 0, 0xE4, 0}), "A\xC3\xA4"},
        {bytesOf({0xAC, 0x20}), "\xE2\x82\xAC"},                 // U+20AC
        {bytesOf({0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"}, // U+1F600
        {bytesOf({0x3D, 0xD8, 'A', 0}), "\xEF\xBF\xBD"
                                        "A"},      // lone high surrogate
        {bytesOf({0x00, 0xDE}), "\xEF\xBF\xBD"},   // lone low surrogate
        {bytesOf({'A', 0, 'B'}), "A\xEF\xBF\xBD"}, // odd last byte
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16leToUtf8(c.utf16), c.utf8);
    }
}

// Replacement goes byte by byte: a rejected sequence of three bytes gives three U+FFFD, not one.
// So C0 AF, an overlong slash, gives two, and ED A0 80, which would encode a surrogate, gives
// three. A NUL inside the text is converted like other characters and does not end it.
TEST(Utf16, WideTextFromUtf8ReplacesEveryMalformedByte) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
        bool wellFormed;
    } cases[] = {
        {"COM7", u"COM7", true},
        {"Leseger\xC3\xA4t", u"Leseger\u00E4t", true},
        {"\xE2\x82\xAC", u"\u20AC", true},
        {"\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"a\xE4", u"a\uFFFD", false},                             // a code-page byte
        {"\xC3", u"\uFFFD", false},                               // cut off at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD", false},                     // overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},           // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false}, // past U+10FFFF
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
        {"", u"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        // In these cases isUtf8 must be false exactly where the conversion had to replace
        // something.
        EXPECT_EQ(isUtf8(c.utf8), c.wellFormed) << c.utf8;
    }
    // Every byte of the Western code page converts; the five unassigned ones as Latin-1.
    EXPECT_EQ(windows1252ToUtf8("\x80\x81\x9F\xA0\xE4"),
              "\xE2\x82\xAC\xC2\x81\xC5\xB8\xC2\xA0\xC3\xA4");
}

TEST(RegExportFile, ReadsAUtf16VersionFiveExport) {
    const RegExportFileRegistry registry(fixturePath("udv_unicode.reg"));
    EXPECT_TRUE(registry.fileFound());
    EXPECT_TRUE(registry.problems().empty());
    const std::string key =
        "System\\CurrentControlSet\\Services\\DRAVEXCL\\Parameters\\Devices\\UDVDevice3";
    EXPECT_EQ(registry.query(kHklm, key, "FriendlyName"),
              (RegValue{1, str("USB Leseger\xC3\xA4t")}));
    EXPECT_EQ(registry.query(kHklm, key, "UsePort"), (RegValue{4, bytesOf({1, 0, 0, 0})}));
    EXPECT_EQ(registry.query(kHklm, key, "Serial"),
              (RegValue{3, bytesOf({0x0A, 0xFF, 0x00, 0x10})}));
    EXPECT_EQ(registry.query(kHklm, key, "DriverPath"), (RegValue{2, str("C:\\drv")}));
    // The key path is the same but the root differs, so nothing may be found.
    EXPECT_EQ(registry.query(RegRoot::CurrentUser, key, "UsePort"), std::nullopt);
}

TEST(RegExportFile, MissingFileFindsNothing) {
    TempFolder folder;
    const RegExportFileRegistry registry(folder.path("absent.reg"));
    // A missing file is not reported as a problem, unlike a text without a header; lookups just
    // find nothing.
    EXPECT_FALSE(registry.fileFound());
    EXPECT_TRUE(registry.problems().empty());
    EXPECT_EQ(registry.query(kHklm, "Enum\\Root\\Dra-Vex\\0000", "PortName"), std::nullopt);
}

TEST(RegExportFile, RefreshReadsTheFileAgain) {
    TempFolder folder;
    const std::string path =
        folder.write("KT.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"1\"\n");
    RegExportFileRegistry registry(path);
    EXPECT_EQ(registry.query(kHklm, "K", "a"), (RegValue{1, str("1")}));
    // The new content has b in place of a. After refresh a must be gone, so refreshing replaces
    // the values and does not add to them.
    folder.write("KT.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"b\"=\"2\"\n");
    EXPECT_EQ(registry.query(kHklm, "K", "a"), (RegValue{1, str("1")})); // not yet refreshed
    registry.refresh();
    EXPECT_EQ(registry.query(kHklm, "K", "a"), std::nullopt);
    EXPECT_EQ(registry.query(kHklm, "K", "b"), (RegValue{1, str("2")}));
    // Refreshing once the file is gone must clear the values too, not keep the last good ones.
    std::filesystem::remove(path);
    registry.refresh();
    EXPECT_FALSE(registry.fileFound());
    EXPECT_EQ(registry.query(kHklm, "K", "b"), std::nullopt);
}

TEST(RegExportFile, LiesBesideTheSettingsFile) {
    // The extension is replaced, or .reg added where there is none. A dot in a folder name is no
    // extension, so "/a.b/KT" becomes "/a.b/KT.reg". Slash and backslash both end the folder part,
    // whatever platform the test runs on.
    const struct {
        std::string settings;
        std::string reg;
    } cases[] = {
        {"/opt/kt/KESTROVA.INI", "/opt/kt/KESTROVA.reg"},
        {"C:\\Prog\\KT.INI", "C:\\Prog\\KT.reg"},
        {"KT.INI", "KT.reg"},
        {"/a.b/KT", "/a.b/KT.reg"},
        {"C:\\a.b\\KT", "C:\\a.b\\KT.reg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registryExportPathFor(c.settings), c.reg);
    }
}

#ifndef _WIN32
// On Windows the system registry is the live one (tests/windows/registry_win32_test.cpp).
TEST(RegExportFile, SystemRegistryReadsTheExportBesideTheSettings) {
    TempFolder folder;
    folder.write("KESTROVA.reg", test::readFile(fixturePath("udv_one_device.reg")));
    // The settings file itself is not created here: its path just supplies the folder and the
    // name. KESTROVA.INI leads to KESTROVA.reg, while OTHER.INI has no export beside it.
    const auto registry = makeSystemRegistry(folder.path("KESTROVA.INI"));
    EXPECT_EQ(registry->query(kHklm, "Enum\\Root\\Dra-Vex\\0000", "PortName"),
              (RegValue{1, str("COM7")}));
    const auto without = makeSystemRegistry(folder.path("OTHER.INI"));
    EXPECT_EQ(without->query(kHklm, "Enum\\Root\\Dra-Vex\\0000", "PortName"), std::nullopt);
}
#endif

} // namespace
} // namespace kestrova
