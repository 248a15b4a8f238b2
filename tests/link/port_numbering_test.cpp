/*
 * Checks how COM numbers and system device names map to each other, how a port map overrides that
 * mapping, and how the port list is built from both. The naming rules are passed in as values, so
 * the Unix and Windows rules are both tested whatever the host. The last two tests cover adding to
 * a command list and stepping through it.
 */
#include <gtest/gtest.h>

#include <set>

#include "link/command_list_rules.h"
#include "link/port_numbering.h"

namespace kestrova {
namespace {

TEST(PortNumbering, UnixRulesMapNumbersToDevicesAndBack) {
    struct Case {
        int number;
        const char* device;
    };
    // ttyS and ttyUSB take 32 numbers each and ttyACM starts at 65: 33 - 33 gives ttyUSB0, and 100
    // - 65 gives ttyACM35.
    const Case cases[] = {
        {1, "/dev/ttyS0"},     {32, "/dev/ttyS31"},  {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"}, {65, "/dev/ttyACM0"}, {100, "/dev/ttyACM35"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kUnixPortNaming.deviceForPort(c.number), c.device);
        EXPECT_EQ(kUnixPortNaming.portForDevice(c.device), c.number) << c.device;
    }
    EXPECT_EQ(kUnixPortNaming.deviceForPort(0), "");
    EXPECT_EQ(kUnixPortNaming.deviceForPort(-3), "");
    // ttyS32 would come out as 33, which already belongs to ttyUSB0, so it gets no number. ttyS01
    // would be a second spelling of ttyS1.
    for (const char* other : {"/dev/ttyS32", "/dev/ttyUSB32", "/dev/ttyS01", "/dev/ttyS",
                              "/dev/ttyUSBx", "/dev/pts/3", "ttyS0", "/dev/ttyS-1"}) {
        EXPECT_FALSE(kUnixPortNaming.portForDevice(other).has_value()) << other;
    }
}

TEST(PortNumbering, WindowsPortNIsComN) {
    EXPECT_EQ(kWindowsPortNaming.deviceForPort(7), "COM7");
    EXPECT_EQ(kWindowsPortNaming.deviceForPort(0), "");
    EXPECT_EQ(kWindowsPortNaming.portForDevice("COM12"), 12);
    EXPECT_FALSE(kWindowsPortNaming.portForDevice("\\\\.\\COM12").has_value());
}

TEST(PortNumbering, NamesParseOnlyAsComWithANumber) {
    EXPECT_EQ(PortNumberFromName("COM3"), 3);
    EXPECT_EQ(PortNumberFromName("com40"), 40);
    for (const char* bad :
         {"COM", "COM0", "COM-1", "COM 3", "COM3x", "LPT1", "", "COM99999", "COM32768"}) {
        EXPECT_FALSE(PortNumberFromName(bad).has_value()) << bad;
    }
}

TEST(PortNumbering, PortMapWinsAndSkipsBadEntries) {
    const PortMap map = PortMapFromEntries({
        {"COM200", "/dev/pts/4"},
        {"COM1", " /dev/serial/by-id/usb-pinpad "},
        {"COM7", "simulator"},
        {"Port9", "/dev/ttyS9"},
        {"COM8", ""},
    });
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(DeviceForPort(200, map, kUnixPortNaming), "/dev/pts/4");
    EXPECT_EQ(DeviceForPort(1, map, kUnixPortNaming), "/dev/serial/by-id/usb-pinpad");
    EXPECT_EQ(DeviceForPort(7, map, kUnixPortNaming), "simulator");
    EXPECT_EQ(DeviceForPort(2, map, kUnixPortNaming), "/dev/ttyS1");
    // COM8 came with an empty device and left no entry, so the naming rule answers, as it does for
    // port 2.
    EXPECT_EQ(DeviceForPort(8, map, kWindowsPortNaming), "COM8");
}

TEST(PortNumbering, PortNamesListPresentDevicesAndMapEntriesInOrder) {
    const PortMap map{
        {1, "/dev/serial/by-id/x"}, {70, "simulator"}, {300, "/dev/pts/9"}, {301, "/dev/gone"}};
    const std::set<std::string> present{"/dev/serial/by-id/x", "/dev/pts/9"};
    const auto exists = [&](const std::string& path) { return present.count(path) > 0; };
    // ttyS0 is COM1, but the map gives COM1 another device: it is listed once.
    const std::vector<std::string> devices{"/dev/ttyUSB1", "/dev/ttyS0", "ttyS0", "/dev/ttyACM0",
                                           "/dev/ttyUSB1"};
    // ttyUSB1 is 33 + 1 = 34, listed once though given twice, and bare ttyS0 has no number. COM70
    // is listed although exists() is false for "simulator", while COM301 drops out because its
    // device path is absent.
    EXPECT_EQ(PortNamesFor(devices, map, exists, kUnixPortNaming),
              (std::vector<std::string>{"COM1", "COM34", "COM65", "COM70", "COM300"}));
    EXPECT_EQ(PortNamesFor({"COM3", "\\\\.\\COM3", "COM1"}, {}, exists, kWindowsPortNaming),
              (std::vector<std::string>{"COM1", "COM3"}));
}

TEST(CommandListRules, AppendRuleAddsOnceIgnoringOuterSpaces) {
    std::vector<std::string> entries{"72", " 44 "};
    // The result is the index of the matching or newly added entry: "44" finds " 44 " at 1. Spaces
    // are ignored only in the comparison; a new entry is stored with them.
    EXPECT_EQ(ApplyAppendRule(entries, "44"), 1);
    EXPECT_EQ(ApplyAppendRule(entries, "  30abc "), 2);
    EXPECT_EQ(entries.back(), "  30abc ");
    EXPECT_EQ(ApplyAppendRule(entries, "30abc"), 2);
    EXPECT_EQ(ApplyAppendRule(entries, "30ABC"), 3); // case counts
    EXPECT_EQ(entries.size(), 4u);
}

TEST(CommandListRules, NextEntryStopsAtTheLastAndStartsFromNone) {
    EXPECT_EQ(NextEntryIndex(0, 3), 1);
    // An index of -1 means nothing is selected, so the first entry comes next if the list has one;
    // -5 is refused.
    EXPECT_EQ(NextEntryIndex(-1, 3), 0);
    EXPECT_FALSE(NextEntryIndex(2, 3).has_value());
    EXPECT_FALSE(NextEntryIndex(-1, 0).has_value());
    EXPECT_FALSE(NextEntryIndex(-5, 3).has_value());
}

} // namespace
} // namespace kestrova
