/*
 * Checks how a port list is built from registry values and port names: values become text, UDV
 * entries are collected, physical ports without a UDV entry of the same name are added, and the
 * list is sorted by port number. PortList carries the state through these steps, in 33 slots with
 * iPortIndex as the count after a scan. Registries are filled in memory or read from export files,
 * so no real device is needed. The order of equal keys is pinned as well, which makes the sort's
 * exact swaps part of what must be kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ports/port_discovery.h"
#include "ports/registry_export_file.h"
#include "temp_file.h"

namespace kestrova {
namespace {

using test::fixturePath;
using test::TempFolder;

constexpr RegRoot kHklm = RegRoot::LocalMachine;
const std::string kClassHyphen = "System\\CurrentControlSet\\Services\\Class\\Dra-Vex\\";
const std::string kClassPlain = "System\\CurrentControlSet\\Services\\Class\\DraVex\\";
const std::string kEnumHyphen = "Enum\\Root\\Dra-Vex\\";
const std::string kEnumPlain = "Enum\\Root\\DraVex\\";
const std::string kDeviceKey =
    "System\\CurrentControlSet\\Services\\DRAVEXCL\\Parameters\\Devices\\UDVDevice";

// Entries must sit from slot 0 without gaps, and the count must match iPortIndex.
void expectList(const PortList& list, const std::vector<std::string>& expected) {
    // A failed ASSERT returns from this helper only; the calling test runs on. Slots past the
    // expected entries must be empty, so leftovers from an earlier scan show up.
    ASSERT_LE(expected.size(), list.sPortList.size());
    for (std::size_t i = 0; i < list.sPortList.size(); ++i) {
        EXPECT_EQ(list.sPortList[i], i < expected.size() ? expected[i] : "") << "slot " << i;
    }
    EXPECT_EQ(list.iPortIndex, static_cast<std::int16_t>(expected.size()));
}

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(GetRegistryValue, RendersEachTypeAsText) {
    MapRegistry registry;
    // The number is the registry type: 1 and 2 are strings, 3 is binary, 4 a dword. Explicit
    // lengths keep the NULs inside the literals. A string loses its last byte whatever that is, so
    // "abc" gives "ab". A dword is read low byte first and padded to three digits: D2 04 is
    // 0x04D2, or 1234, and the short 01 02 is 0x0201, or 513. Data of 2048 bytes still fits; 2049
    // gives "Not Found".
    const struct {
        const char* name;
        RegValue value;
        std::string text;
    } cases[] = {
        {"sz", {1, std::string("COM7\0", 5)}, "COM7"},
        {"sz without NUL loses its last byte", {1, "abc"}, "ab"},
        {"empty sz", {1, ""}, ""},
        {"expand sz", {2, std::string("a\0", 2)}, "a"},
        {"high bytes", {1, std::string("\x80\xFF\0", 3)}, "\x80\xFF"},
        {"dword 5", {4, std::string("\x05\0\0\0", 4)}, "005"},
        {"dword 0", {4, std::string(4, '\0')}, "000"},
        {"dword 1234", {4, std::string("\xD2\x04\0\0", 4)}, "1234"},
        {"dword max", {4, "\xFF\xFF\xFF\xFF"}, "4294967295"},
        {"short dword", {4, "\x01\x02"}, "513"},
        {"empty dword", {4, ""}, "000"},
        {"binary", {3, "\x0A\xFF"}, "0AFF"},
        {"empty binary", {3, ""}, ""},
        {"largest that fits", {3, std::string(2048, '\x01')}, repeat("01", 2048)},
        {"too long for the buffer", {1, std::string(2049, 'x')}, "Not Found"},
    };
    // The values share one key, so each case needs a name of its own.
    for (const auto& c : cases) {
        registry.setValue(kHklm, "K", c.name, c.value);
    }
    for (const auto& c : cases) {
        EXPECT_EQ(GetRegistryValue(registry, kHklm, "K", c.name), c.text) << c.name;
    }
    EXPECT_EQ(GetRegistryValue(registry, kHklm, "K", "absent"), "Not Found");
    EXPECT_EQ(GetRegistryValue(registry, kHklm, "Absent", "sz"), "Not Found");
    EXPECT_EQ(GetRegistryValue(registry, RegRoot::CurrentUser, "K", "sz"), "Not Found");
}

TEST(PortSortKey, ReadsTheNumberAfterTheThirdCharacter) {
    // The key is read by position: three characters are skipped, then blanks or tabs, then digits
    // are taken. "Not Found->..." has an F after the blank, so its key is 0 and the COM8 further
    // on plays no part. Leading zeros do not matter, and an overlong run of digits stops at
    // eighteen nines instead of overflowing.
    const struct {
        std::string entry;
        std::int64_t key;
    } cases[] = {
        {"COM12->(physical port)", 12},
        {"COM1->(physical port)", 1},
        {"Not Found->Reader (COM8) (UDV port) on 001", 0},
        {"COM  7->x", 7},
        {"COM\t9->x", 9},
        {"COMx9", 0},
        {"COM", 0},
        {"CO", 0},
        {"", 0},
        {"COM0012->x", 12},
        {"COM99999999999999999999999999->x", 999'999'999'999'999'999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortSortKey(c.entry), c.key) << c.entry;
    }
}

TEST(PortAlreadyExists, MatchesNameAndArrowExactly) {
    // The arrow must follow the name directly, so COM1 does not match "COM11->", and the COM3 in a
    // description does not count. Slots 2 to 4 are empty, yet COM7 in slot 5 is found: a gap does
    // not end the search. iPortIndex is not set here, so the search must not hinge on it.
    PortList list;
    list.sPortList[0] = "COM11->(physical port)";
    list.sPortList[1] = "Not Found->Reader (COM3) (UDV port) on 001";
    list.sPortList[5] = "COM7->X (UDV port) on 1";
    list.sPortList[32] = "COM9->(physical port)";
    EXPECT_FALSE(PortAlreadyExists(list, "COM1"));
    EXPECT_TRUE(PortAlreadyExists(list, "COM11"));
    EXPECT_FALSE(PortAlreadyExists(list, "COM3"));
    EXPECT_TRUE(PortAlreadyExists(list, "COM7"));
    EXPECT_FALSE(PortAlreadyExists(list, "com7"));
    EXPECT_FALSE(PortAlreadyExists(list, "COM9")); // the last slot is not searched
}

TEST(SortComPorts, ReproducesTheExchangePass) {
    // The results fit a pass that compares each slot with the later ones and swaps when its key is
    // strictly greater. For 3a 1b 3c 1d, slot 0 swaps with 1b, giving 1b 3a 3c 1d; slot 1 then
    // swaps 3a with 1d, giving 1b 1d 3c 3a. So 3c ends before 3a, and a stable sort would fail
    // this case.
    const struct {
        const char* what;
        std::vector<std::string> before;
        std::vector<std::string> after;
    } cases[] = {
        {"equal keys",
         {"COM3->a", "COM1->b", "COM3->c", "COM1->d"},
         {"COM1->b", "COM1->d", "COM3->c", "COM3->a"}},
        {"numeric not text order",
         {"COM10->x", "COM9->x", "COM2->x"},
         {"COM2->x", "COM9->x", "COM10->x"}},
        {"two equal keys stay", {"COM5->y", "COM5->x"}, {"COM5->y", "COM5->x"}},
        {"one entry", {"COM5->x"}, {"COM5->x"}},
        {"no key first",
         {"COM4->x", "Not Found->r", "COM1->x"},
         {"Not Found->r", "COM1->x", "COM4->x"}},
    };
    for (const auto& c : cases) {
        PortList list;
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            list.sPortList[i] = c.before[i];
        }
        list.iPortIndex = static_cast<std::int16_t>(c.before.size());
        SortComPorts(list);
        SCOPED_TRACE(c.what);
        expectList(list, c.after);
    }
}

TEST(SortComPorts, LeavesTheLastSlotAlone) {
    PortList list;
    // Slots 0 to 32 get COM100 down to COM68. The first 32 come out as COM69 to COM100, while
    // COM68 stays last although its key is the lowest.
    for (std::size_t i = 0; i < list.sPortList.size(); ++i) {
        list.sPortList[i] = "COM" + std::to_string(100 - i) + "->x";
    }
    list.iPortIndex = 33;
    SortComPorts(list);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(list.sPortList[i], "COM" + std::to_string(69 + i) + "->x");
    }
    EXPECT_EQ(list.sPortList[32], "COM68->x");
}

TEST(ScanForComPorts, OneUdvDeviceAmongTwoPorts) {
    const RegExportFileRegistry registry(fixturePath("udv_one_device.reg"));
    const std::vector<std::string> expected = {"COM1->(physical port)", "COM2->(physical port)",
                                               "COM7->X (UDV port) on 1"};
    // The second list names COM7 as well, but the UDV entry already holds it, so both lists give
    // the same three entries. iPortNumber must come through the scan unchanged.
    for (const auto& names : {std::vector<std::string>{"COM2", "COM1"},
                              std::vector<std::string>{"COM7", "COM1", "COM2"}}) {
        PortList list;
        list.iPortNumber = 4;
        const ScanOutcome outcome = ScanForComPorts(list, registry, names);
        expectList(list, expected);
        EXPECT_EQ(outcome.entries, 3);
        EXPECT_EQ(outcome.dropped, 0);
        EXPECT_EQ(list.iPortNumber, 4);
    }
}

TEST(ScanForComPorts, MissingPortNameSortsFirstAndSuppressesNothing) {
    MapRegistry registry;
    // No PortName is set, so the text "Not Found" takes its place and key 0 puts the entry first.
    // The COM3 in the description is not a port name, so physical COM3 stays. UsePort is a dword 1
    // and shows as 001.
    registry.setString(kHklm, kClassPlain + "0001", "DriverDesc", "Reader (COM3)");
    registry.setDword(kHklm, kEnumPlain + "0001", "UsePort", 1);
    PortList list;
    ScanForComPorts(list, registry, {"COM3", "COM1"});
    expectList(list, {"Not Found->Reader (COM3) (UDV port) on 001", "COM1->(physical port)",
                      "COM3->(physical port)"});
}

TEST(ScanForComPorts, Utf16ExportWithDwordUsePortAndMissingEnumKey) {
    const RegExportFileRegistry registry(fixturePath("udv_unicode.reg"));
    PortList list;
    // COM12 is named by a UDV entry, so its physical entry is left out, and it sorts after COM3
    // because keys are compared as numbers. The Reader entry has neither port name nor UsePort,
    // which leaves "Not Found" in both places.
    ScanForComPorts(list, registry, {"COM12", "COM3", "COM1"});
    expectList(list, {"Not Found->Reader (COM5) (UDV port) on Not Found", "COM1->(physical port)",
                      "COM3->(physical port)", "COM12->USB Leseger\xC3\xA4t (UDV port) on 001"});
}

TEST(ScanForComPorts, SearchOrderAndEqualKeys) {
    // Within one index the places are read hyphenated class, plain class, device key; so this
    // registry yields 3a, 1b, 3c (index 0) and 1d (index 1) before the sort.
    MapRegistry registry;
    // A class key gives the description, and the Enum key of the same spelling and index gives the
    // port name; a device key holds both.
    registry.setString(kHklm, kClassHyphen + "0000", "DriverDesc", "a");
    registry.setString(kHklm, kEnumHyphen + "0000", "PortName", "COM3");
    registry.setString(kHklm, kClassPlain + "0000", "DriverDesc", "b");
    registry.setString(kHklm, kEnumPlain + "0000", "PortName", "COM1");
    registry.setString(kHklm, kDeviceKey + "0", "FriendlyName", "c");
    registry.setString(kHklm, kDeviceKey + "0", "PortName", "COM3");
    registry.setString(kHklm, kClassHyphen + "0001", "DriverDesc", "d");
    registry.setString(kHklm, kEnumHyphen + "0001", "PortName", "COM1");
    // A string UsePort is shown as it stands, "2", where a dword 2 would show as "002".
    registry.setString(kHklm, kEnumHyphen + "0001", "UsePort", "2");
    PortList list;
    // Called alone first, so that the order before the sort can be seen. The same list then goes
    // through two scans, which must not build on its old entries.
    FindUdvPorts(list, registry);
    expectList(list, {"COM3->a (UDV port) on Not Found", "COM1->b (UDV port) on Not Found",
                      "COM3->c (UDV port) on Not Found", "COM1->d (UDV port) on 2"});
    // COM1 and COM3 are suppressed by the UDV entries.
    ScanForComPorts(list, registry, {"COM1", "COM3"});
    expectList(list, {"COM1->b (UDV port) on Not Found", "COM1->d (UDV port) on 2",
                      "COM3->c (UDV port) on Not Found", "COM3->a (UDV port) on Not Found"});
    // The order of equal keys depends on everything the pass sees: a fifth entry changes it.
    ScanForComPorts(list, registry, {"COM1", "COM2", "COM3"});
    // The pass starts from 3a 1b 3c 1d 2. The first two slots settle as before, leaving 1b 1d 3c
    // 3a 2; slot 2 then swaps 3c with COM2, which moves 3c behind 3a.
    expectList(list, {"COM1->b (UDV port) on Not Found", "COM1->d (UDV port) on 2",
                      "COM2->(physical port)", "COM3->a (UDV port) on Not Found",
                      "COM3->c (UDV port) on Not Found"});
}

TEST(ScanForComPorts, IndicesRunToThirtyOneAndPlainIndexHasNoZeros) {
    MapRegistry registry;
    // A device key ends in the plain number, a class key in four digits. So "0031" under the
    // device key and "31" under the class key are passed over, and index 32 lies past the last one
    // tried.
    registry.setString(kHklm, kDeviceKey + "31", "FriendlyName", "last");
    registry.setString(kHklm, kDeviceKey + "31", "PortName", "COM31");
    registry.setString(kHklm, kDeviceKey + "0031", "FriendlyName", "padded");
    registry.setString(kHklm, kClassHyphen + "0032", "DriverDesc", "beyond");
    registry.setString(kHklm, kClassPlain + "31", "DriverDesc", "unpadded");
    PortList list;
    ScanForComPorts(list, registry, {});
    expectList(list, {"COM31->last (UDV port) on Not Found"});
}

TEST(ScanForComPorts, NothingFoundLeavesAnEmptyList) {
    const RegExportFileRegistry registry(fixturePath("no_such_file.reg"));
    PortList list;
    // The stale text and count must be wiped even though the scan adds nothing: the file yields no
    // values and empty port names make no entry.
    list.sPortList.fill("stale");
    list.iPortIndex = 7;
    const ScanOutcome outcome = ScanForComPorts(list, registry, {"", ""});
    expectList(list, {});
    EXPECT_EQ(outcome.entries, 0);
}

TEST(ScanForComPorts, NeverWritesPastTheLastSlot) {
    std::vector<std::string> names;
    for (int n = 40; n >= 1; --n) {
        names.push_back("COM" + std::to_string(n));
    }
    PortList list;
    // Forty names meet 33 slots, so COM7 down to COM1 find no room and are counted as dropped.
    const ScanOutcome outcome = ScanForComPorts(list, MapRegistry{}, names);
    EXPECT_EQ(outcome.entries, 33);
    EXPECT_EQ(outcome.dropped, 7);
    EXPECT_EQ(list.iPortIndex, 33);
    // COM40 down to COM8 fit; the sort orders the first 32 slots only.
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(list.sPortList[i], "COM" + std::to_string(9 + i) + "->(physical port)");
    }
    EXPECT_EQ(list.sPortList[32], "COM8->(physical port)");

    // Three places with 32 indices each give 96 UDV entries. None has a port name, so COM1 is not
    // suppressed and makes 97 candidates; with 33 kept, 64 are dropped.
    MapRegistry full;
    for (int n = 0; n < 32; ++n) {
        const std::string n4 = (n < 10 ? "000" : "00") + std::to_string(n);
        full.setString(kHklm, kClassHyphen + n4, "DriverDesc", "h");
        full.setString(kHklm, kClassPlain + n4, "DriverDesc", "p");
        full.setString(kHklm, kDeviceKey + std::to_string(n), "FriendlyName", "d");
    }
    PortList udv;
    const ScanOutcome udvOutcome = ScanForComPorts(udv, full, {"COM1"});
    EXPECT_EQ(udvOutcome.entries, 33);
    EXPECT_EQ(udvOutcome.dropped, 96 - 33 + 1);
}

TEST(ScanForComPorts, RescanGivesTheSameListAndDropsRemovedDevices) {
    TempFolder folder;
    const std::string fixture = test::readFile(fixturePath("udv_one_device.reg"));
    const std::string path = folder.write("KT.reg", fixture);
    RegExportFileRegistry registry(path);
    PortList list;
    ScanForComPorts(list, registry, {"COM2", "COM1", "COM7"});
    const PortList first = list;
    list.iPortIndex = 1; // the dialog's selection; a scan resets it
    ScanForComPorts(list, registry, {"COM2", "COM1", "COM7"});
    EXPECT_EQ(list.sPortList, first.sPortList);
    EXPECT_EQ(list.iPortIndex, 3);

    // A header without keys plays the part of removed devices. The registry object answers from
    // what it last read, so refresh must come before the scan. With the UDV entry gone, COM7
    // returns as a physical port.
    folder.write("KT.reg", "REGEDIT4\r\n");
    registry.refresh();
    ScanForComPorts(list, registry, {"COM2", "COM1", "COM7"});
    expectList(list, {"COM1->(physical port)", "COM2->(physical port)", "COM7->(physical port)"});
}

} // namespace
} // namespace kestrova
