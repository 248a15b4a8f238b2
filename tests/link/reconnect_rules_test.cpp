/*
 * Exercises, with values built in memory, the decisions made when a serial port is lost and may be
 * reopened. WatchedPortFor records at the open what is known of the device; IsSameDevice and
 * ChooseReopen then hold that record against a later list of ports and settle on a number and
 * path, or on waiting. NeedsPortList and ListPacing decide when that list is worth reading, while
 * MayBeTheLostDevice and ReachOf judge from file stamps whether a path leads to the same device or
 * to another program's terminal. The longer rules are tables whose first column names the failing
 * case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/port_lock_file.h"
#include "link/reconnect_rules.h"
#include "link/terminal_reach.h"

namespace kestrova {
namespace {

// The name is what follows the last slash. A device without a slash is kept whole, since rfind
// then gives npos and npos + 1 wraps to 0.
PresentPort usbAdapter(const std::string& device, const std::string& serial,
                       std::uint16_t vendor = 0x0403, std::uint16_t product = 0x6001) {
    PresentPort port;
    port.name = device.substr(device.rfind('/') + 1);
    port.location = device;
    port.description = "FT232R USB UART";
    port.manufacturer = "FTDI";
    port.serialNumber = serial;
    port.vendorId = vendor;
    port.productId = product;
    return port;
}

// Sets neither a serial number nor vendor and product ids, so a port built here can be recognised
// by its path alone.
PresentPort plainPort(const std::string& device) {
    PresentPort port;
    port.name = device.substr(device.rfind('/') + 1);
    port.location = device;
    return port;
}

TEST(ReconnectRules, WhatIsRememberedAtTheOpen) {
    const std::vector<PresentPort> present{plainPort("/dev/ttyS0"),
                                           usbAdapter("/dev/ttyUSB0", "A1B2")};
    // The map goes before the system's own numbering: 40 is no device at all, 41 is a path missing
    // from the list, and 42 is a link to a listed adapter.
    const PortMap map{
        {40, "simulator"}, {41, "/tmp/pinpad"}, {42, "/dev/serial/by-id/usb-FTDI-A1B2"}};

    // 33 is not in the map, so the naming rules turn it into /dev/ttyUSB0, and the serial number
    // and vendor id come from the list entry for that port.
    const auto usb = WatchedPortFor(33, map, present, "", kUnixPortNaming);
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->path, "/dev/ttyUSB0");
    EXPECT_FALSE(usb->routed);
    EXPECT_EQ(usb->serialNumber, "A1B2");
    EXPECT_EQ(usb->vendorId, 0x0403);

    const auto plain = WatchedPortFor(1, map, present, "", kUnixPortNaming);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->serialNumber, "");

    // The fourth argument is where the mapped path leads at the moment. The record keeps
    // /tmp/pinpad and not /dev/pts/7, because the terminal behind the link can have another number
    // after a return.
    const auto routed = WatchedPortFor(41, map, present, "/dev/pts/7", kUnixPortNaming);
    ASSERT_TRUE(routed);
    EXPECT_TRUE(routed->routed);
    EXPECT_EQ(routed->path, "/tmp/pinpad");

    // A by-id link resolves to the adapter the system lists.
    const auto byId = WatchedPortFor(42, map, present, "/dev/ttyUSB0", kUnixPortNaming);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->serialNumber, "A1B2");

    EXPECT_FALSE(WatchedPortFor(40, map, present, "", kUnixPortNaming)); // the simulator
    EXPECT_FALSE(WatchedPortFor(0, map, present, "", kUnixPortNaming));  // no device
}

// The serial number has to match, and a vendor or product id has to match when both sides give
// one. A1B2 with vendor 0x067b is therefore refused, so two makers using one serial number are not
// confused.
TEST(ReconnectRules, SameDeviceBySerialNumberAndIds) {
    WatchedPort lost;
    lost.serialNumber = "A1B2";
    lost.vendorId = 0x0403;
    lost.productId = 0x6001;
    EXPECT_TRUE(IsSameDevice(lost, usbAdapter("/dev/ttyUSB3", "A1B2")));
    EXPECT_FALSE(IsSameDevice(lost, usbAdapter("/dev/ttyUSB3", "A1B3")));
    EXPECT_FALSE(IsSameDevice(lost, usbAdapter("/dev/ttyUSB3", "A1B2", 0x067b)));
    EXPECT_FALSE(IsSameDevice(lost, usbAdapter("/dev/ttyUSB3", "A1B2", 0x0403, 0x6015)));
    PresentPort silentIds = usbAdapter("/dev/ttyUSB3", "A1B2");
    silentIds.vendorId.reset();
    EXPECT_TRUE(IsSameDevice(lost, silentIds)); // what one side does not say cannot disagree
    // Both sides lack a serial number here. Plain equality would call them the same device, so a
    // missing serial number has to count as no match.
    WatchedPort noSerial;
    EXPECT_FALSE(IsSameDevice(noSerial, plainPort("/dev/ttyUSB3")));
}

TEST(ReconnectRules, WhatToReopenAgainstTheListOfTheMoment) {
    WatchedPort usb;
    usb.number = 33;
    usb.path = "/dev/ttyUSB0";
    usb.serialNumber = "A1B2";
    usb.vendorId = 0x0403;
    usb.productId = 0x6001;
    WatchedPort plain;
    plain.number = 1;
    plain.path = "/dev/ttyS0";
    WatchedPort routed;
    routed.number = 41;
    routed.path = "/tmp/pinpad";
    routed.routed = true;
    // 36 is the number the system's naming would give /dev/ttyUSB3 (33 + 3). Mapped elsewhere, it
    // would open /tmp/elsewhere, so an adapter that returns as ttyUSB3 cannot be reached by
    // number.
    const PortMap map{{41, "/tmp/pinpad"}, {36, "/tmp/elsewhere"}};

    struct Case {
        const char* what;
        // Refers to the locals above, which outlive the table.
        const WatchedPort& lost;
        std::vector<PresentPort> present;
        // Whether the lost path exists, told apart from the list: a path can exist without being
        // listed and be listed while this is false, and the table has both.
        bool pathPresent;
        std::optional<int> number; // nothing: keep watching
        std::string path;
    };
    // For a port with a serial number the list comes first: A1B2 found at ttyUSB2 gives 35 even
    // while FFFF sits at ttyUSB0. With FFFF alone in the list the old path is refused, since it
    // belongs to another adapter. When the list is silent about an old path that exists, the path
    // is enough and 33 is kept. Plain and routed ports go by their path, so an A1B2 adapter in the
    // list does nothing for the routed one.
    const Case cases[] = {
        {"adapter still away", usb, {plainPort("/dev/ttyS0")}, false, std::nullopt, ""},
        {"adapter back at its path",
         usb,
         {usbAdapter("/dev/ttyUSB0", "A1B2")},
         true,
         33,
         "/dev/ttyUSB0"},
        {"adapter back under another name",
         usb,
         {usbAdapter("/dev/ttyUSB1", "A1B2")},
         false,
         34,
         "/dev/ttyUSB1"},
        {"another adapter at the old path",
         usb,
         {usbAdapter("/dev/ttyUSB0", "FFFF")},
         true,
         std::nullopt,
         ""},
        {"ours elsewhere wins over a stranger at the old path",
         usb,
         {usbAdapter("/dev/ttyUSB0", "FFFF"), usbAdapter("/dev/ttyUSB2", "A1B2")},
         true,
         35,
         "/dev/ttyUSB2"},
        {"old path back, system says nothing of it", usb, {}, true, 33, "/dev/ttyUSB0"},
        {"back under a name whose number the map gives away",
         usb,
         {usbAdapter("/dev/ttyUSB3", "A1B2")},
         false,
         std::nullopt,
         ""},
        {"back under a name without a number",
         usb,
         {usbAdapter("/dev/pts/4", "A1B2")},
         false,
         std::nullopt,
         ""},
        {"plain port back", plain, {}, true, 1, "/dev/ttyS0"},
        {"plain port listed again", plain, {plainPort("/dev/ttyS0")}, false, 1, "/dev/ttyS0"},
        {"plain port away", plain, {plainPort("/dev/ttyS1")}, false, std::nullopt, ""},
        {"routed path back", routed, {}, true, 41, "/tmp/pinpad"},
        {"routed path away", routed, {usbAdapter("/dev/ttyUSB0", "A1B2")}, false, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto choice = ChooseReopen(c.lost, c.present, c.pathPresent, map, kUnixPortNaming);
        // Stops the test on a mismatch, so c.number is dereferenced below only when it holds a
        // value.
        ASSERT_EQ(choice.has_value(), c.number.has_value()) << c.what;
        if (choice) {
            EXPECT_EQ(choice->number, *c.number) << c.what;
            EXPECT_EQ(choice->path, c.path) << c.what;
        }
    }
}

// A pseudo-terminal's number goes to whoever asks next: only a link made anew brings it back,
// and only while the terminal it names is no younger than it.
TEST(ReconnectRules, WhichDeviceAtTheLostPathIsTheLostOne) {
    // The fields that matter here are the inode (second), the time of the last change (third), the
    // link's target and the time it was made. The times are small invented numbers; what counts is
    // their order.
    const FileStamp link{2049, 77, 1000, "/dev/pts/7", 1000};
    // Inode and target equal those of the first link, so the times, 9000 against 1000, are what
    // shows a new one.
    const FileStamp remadeSameNumber{2049, 77, 9000, "/dev/pts/7", 9000}; // inode reused
    const FileStamp remadeElsewhere{2049, 91, 9000, "/dev/pts/9", 9000};
    // Made anew after the loss, and then its terminal was freed and taken again.
    const FileStamp remadeBeforeTaken{2049, 92, 7000, "/dev/pts/7", 7000};
    const FileStamp pty7{23, 10, 500, ""};
    // The inode is still 10; the change from 500 to 8000 is what tells that the terminal was taken
    // anew. 8000 lies between the links made at 7000 and 9000, which is why the first is refused
    // and the second accepted.
    const FileStamp pty7Recycled{23, 10, 8000, ""};
    const FileStamp ttyUSB0{5, 300, 400, ""};
    const FileStamp ttyUSB0Replugged{5, 301, 8500, ""};
    // The last value marks a pseudo-terminal, for which the strict rules hold; the tty helper
    // below passes false.
    const auto pty = [](std::vector<FileStamp> links, FileStamp node, std::uint64_t number) {
        return DeviceIdentity{true, std::move(links), node, number, true};
    };
    const auto tty = [](std::vector<FileStamp> links, FileStamp node, std::uint64_t number) {
        return DeviceIdentity{true, std::move(links), node, number, false};
    };
    // Stands both for a system that gives no identities and for a path that leads to nothing,
    // depending on the side of the comparison it is put on.
    const DeviceIdentity unknown;

    struct Case {
        const char* what;
        DeviceIdentity atOpen;
        DeviceIdentity now;
        bool mayBe;
    };
    // Among devices that are there, the pseudo-terminals are the suspect ones. A serial port node
    // may come back with inode 301 instead of 300 and is accepted, whereas a terminal needs a link
    // that differs from the one at the open and is no older than the terminal. That is why an
    // unchanged link is refused even with its old node still in place. Without an earlier open,
    // the link's age against the terminal's decides alone, so a terminal named by number is
    // refused.
    const Case cases[] = {
        {"link left behind, number taken by another program", pty({link}, pty7, 0x8807),
         pty({link}, pty7Recycled, 0x8807), false},
        {"link left behind, the very node still there", pty({link}, pty7, 0x8807),
         pty({link}, pty7, 0x8807), false},
        {"link made again to a new terminal", pty({link}, pty7, 0x8807),
         pty({remadeElsewhere}, pty7Recycled, 0x8809), true},
        {"link made again on the same number", pty({link}, pty7, 0x8807),
         pty({remadeSameNumber}, pty7Recycled, 0x8807), true},
        {"terminal named by number", pty({}, pty7, 0x8807), pty({}, pty7Recycled, 0x8807), false},
        {"link replaced by the terminal itself", pty({link}, pty7, 0x8807),
         pty({}, pty7Recycled, 0x8807), false},
        {"link now leads to nothing", pty({link}, pty7, 0x8807), unknown, false},
        {"serial port node back", tty({}, ttyUSB0, 0xbc00), tty({}, ttyUSB0Replugged, 0xbc00),
         true},
        {"by-id link made again", tty({link}, ttyUSB0, 0xbc00),
         tty({remadeElsewhere}, ttyUSB0Replugged, 0xbc00), true},
        {"serial port link now at a terminal", tty({link}, ttyUSB0, 0xbc00),
         pty({link}, pty7Recycled, 0x8807), false},
        {"link made again, its terminal since freed and taken", pty({link}, pty7, 0x8807),
         pty({remadeBeforeTaken}, pty7Recycled, 0x8807), false},
        {"nothing known at the open (Windows)", unknown, unknown, true},
        // A port not opened yet (a station waiting for its first unit): no earlier open.
        {"first open, through the link made for the terminal", unknown,
         pty({remadeElsewhere}, pty7Recycled, 0x8809), true},
        {"first open, through a link left behind", unknown, pty({link}, pty7Recycled, 0x8807),
         false},
        {"first open, a terminal named by number", unknown, pty({}, pty7Recycled, 0x8807), false},
        {"first open, a serial port node", unknown, tty({}, ttyUSB0, 0xbc00), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MayBeTheLostDevice(c.atOpen, c.now), c.mayBe) << c.what;
    }
}

// Whose terminal a path leads to, from the last link's stamps and the terminal's own.
TEST(ReconnectRules, ATerminalMadeAfterTheLinkNamingItIsAnotherPrograms) {
    // Stamps count nanoseconds. The whole-second cases need a link stamp without any fraction of a
    // second.
    constexpr std::int64_t kSecond = 1'000'000'000;
    // Changed and made are separate because a rename moves the first and leaves the second. With
    // 9000 and 4000 against a terminal made at 6000, the change time would speak for the link, but
    // the making time decides against it.
    const auto linkAt = [](std::int64_t changed, std::int64_t made) {
        return FileStamp{2049, 77, changed, "/dev/pts/7", made};
    };
    const auto terminalAt = [](std::int64_t made) { return FileStamp{23, 10, made, "", made}; };
    const auto pty = [](std::vector<FileStamp> links, FileStamp node) {
        return DeviceIdentity{true, std::move(links), node, 0x8807, true};
    };
    struct Case {
        const char* what;
        DeviceIdentity identity;
        TerminalReach reach;
    };
    // Links stand in the order they are followed, so the last one names the terminal: 9000 then
    // 1000, against a terminal made at 6000, is judged by 1000. Equal stamps count in the link's
    // favour. A link stamp of a whole second may have lost its fraction, so a terminal made 300 ns
    // into that second is still accepted, while 4001 against 4000 is not. A full second later the
    // doubt is gone.
    const Case cases[] = {
        {"link made after the terminal", pty({linkAt(5000, 5000)}, terminalAt(4000)),
         TerminalReach::ThroughItsLink},
        {"link made in the same tick", pty({linkAt(4000, 4000)}, terminalAt(4000)),
         TerminalReach::ThroughItsLink},
        {"terminal made after the link", pty({linkAt(4000, 4000)}, terminalAt(4001)),
         TerminalReach::ThroughALinkLeftBehind},
        {"old link renamed into place since", pty({linkAt(9000, 4000)}, terminalAt(6000)),
         TerminalReach::ThroughALinkLeftBehind},
        {"only the link naming the terminal counts",
         pty({linkAt(1000, 1000), linkAt(7000, 7000)}, terminalAt(6000)),
         TerminalReach::ThroughItsLink},
        {"a newer alias in front of a link left behind",
         pty({linkAt(9000, 9000), linkAt(1000, 1000)}, terminalAt(6000)),
         TerminalReach::ThroughALinkLeftBehind},
        {"whole-second link stamp, terminal in that second",
         pty({linkAt(5 * kSecond, 5 * kSecond)}, terminalAt(5 * kSecond + 300)),
         TerminalReach::ThroughItsLink},
        {"whole-second link stamp, terminal a second later",
         pty({linkAt(5 * kSecond, 5 * kSecond)}, terminalAt(6 * kSecond + 300)),
         TerminalReach::ThroughALinkLeftBehind},
        {"named by number", pty({}, terminalAt(4000)), TerminalReach::ByNumber},
        {"a serial port through a link", DeviceIdentity{true, {linkAt(1, 1)}, terminalAt(9), 1, false},
         TerminalReach::NotATerminal},
        {"nothing known", DeviceIdentity{}, TerminalReach::NotATerminal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReachOf(c.identity), c.reach) << c.what;
    }
}

// The process a lock file names, in the forms programs write, and the names it may have.
TEST(ReconnectRules, ALockFileNamesItsProcessInEveryUsualForm) {
    // Handed over as four raw bytes in the machine's own order. The length is given explicitly
    // below because 4321 fits in two bytes, and the zero bytes would end a C string early.
    const std::int32_t binary = 4321;
    struct Case {
        const char* what;
        std::string content;
        std::optional<long long> pid;
    };
    // Text is judged by its first line: leading blanks and a missing line end are accepted, but
    // anything after the digits makes it unusable, as "12 ab" shows. Zero is refused although it
    // is a number, and the 22 digits are more than a long long can hold.
    const Case cases[] = {
        {"padded decimal line", "      1234\n", 1234},
        {"Qt's three lines", "1234\nkestrova-tester\nvm\n", 1234},
        {"no line end", "77", 77},
        {"binary number", std::string(reinterpret_cast<const char*>(&binary), 4), 4321},
        {"empty", "", std::nullopt},
        {"words", "held by minicom\n", std::nullopt},
        {"digits then words", "12 ab\n", std::nullopt},
        {"zero", "0\n", std::nullopt},
        {"too many digits", "1234567890123456789012\n", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LockFileProcess(c.content), c.pid) << c.what;
    }
    // The first argument is the path as given, the second where it leads. The /dev/ part is
    // dropped and the remaining slash becomes an underscore, giving pts_9; the last part alone is
    // offered as a second form.
    EXPECT_EQ(LockFileNames("/dev/pts/9", "/dev/pts/9"),
              (std::vector<std::string>{"LCK..pts_9", "LCK..9"}));
    // The long and the short form agree here, and the name is listed once.
    EXPECT_EQ(LockFileNames("/dev/ttyUSB0", "/dev/ttyUSB0"),
              (std::vector<std::string>{"LCK..ttyUSB0"}));
    // Outside /dev the leading slash stays as an underscore, and no short form bay1 is offered.
    // The names of the terminal behind the link follow, so a lock made under either path can be
    // looked for.
    EXPECT_EQ(LockFileNames("/tmp/bay1", "/dev/pts/4"),
              (std::vector<std::string>{"LCK.._tmp_bay1", "LCK..pts_4", "LCK..4"}));
    // A path that resolves to nothing contributes its own name alone.
    EXPECT_EQ(LockFileNames("/tmp/nothing-there", ""),
              (std::vector<std::string>{"LCK.._tmp_nothing-there"}));
}

TEST(ReconnectRules, WindowsAdapterComesBackUnderAnotherComName) {
    WatchedPort lost;
    lost.number = 7;
    lost.path = "COM7";
    lost.serialNumber = "A1B2";
    // There is no forward slash in this location, so usbAdapter leaves all of it as the name, and
    // the next line puts in the bare one. The expected path is that bare COM9, not the location.
    PresentPort back = usbAdapter("\\\\.\\COM9", "A1B2");
    back.name = "COM9";
    const auto choice = ChooseReopen(lost, {back}, false, {}, kWindowsPortNaming);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->number, 9);
    EXPECT_EQ(choice->path, "COM9");
}

// A routed port is settled by its path, and so is a plain one whose path exists. A plain port with
// its path missing may still be in the list. An adapter needs the list even when its path exists,
// as another adapter may be sitting there.
TEST(ReconnectRules, TheListIsAskedOnlyWhenThePathCannotDecide) {
    WatchedPort routed;
    routed.routed = true;
    WatchedPort plain;
    WatchedPort usb;
    usb.serialNumber = "A1B2";
    EXPECT_FALSE(NeedsPortList(routed, false));
    EXPECT_FALSE(NeedsPortList(plain, true));
    EXPECT_TRUE(NeedsPortList(plain, false));
    EXPECT_TRUE(NeedsPortList(usb, true));
}

TEST(ReconnectRules, TheListIsReadWhenTheDevicesChangeAndForAWhileAfter) {
    ListPacing pacing;
    std::string reads;
    // Writes one character per look, L for a listing and a dot for none, so a whole run compares
    // as one string.
    const auto look = [&](const std::string& stamp) { reads += pacing.listNow(stamp) ? 'L' : '.'; };
    // The first stamp seen counts as a change, so eight of these ten looks list and two do not.
    for (int i = 0; i < 10; ++i) {
        look("a");
    }
    look("b"); // a node came or went
    // With the look above this makes ten again. A change starts a fresh count of eight, so a port
    // that reaches the list a few looks after its node is still found.
    for (int i = 0; i < 9; ++i) {
        look("b");
    }
    EXPECT_EQ(reads, "LLLLLLLL..LLLLLLLL..");

    // Without a stamp a change cannot be noticed, so listing falls back to one look in four: looks
    // 1, 5, 9, 13 and 17 of the seventeen.
    ListPacing unstamped;
    reads.clear();
    for (int i = 0; i < 17; ++i) {
        reads += unstamped.listNow("") ? 'L' : '.';
    }
    EXPECT_EQ(reads, "L...L...L...L...L");
}

TEST(ReconnectRules, TextsForThePaneAndThePanel) {
    // The number is unchanged, so the path is left out; a new number adds the old number and the
    // new path.
    EXPECT_EQ(PortBackLine(41, {41, "/tmp/pinpad"}), "Port COM41 back");
    EXPECT_EQ(PortBackLine(33, {34, "/dev/ttyUSB1"}),
              "Port COM34 back (was COM33, now /dev/ttyUSB1)");
    // The part before the arrow is replaced and the rest is kept, whatever device it names.
    EXPECT_EQ(EntryForMovedPort("COM33->(physical port)", 34), "COM34->(physical port)");
    EXPECT_EQ(EntryForMovedPort("COM7->Reader (UDV port) on 1", 9), "COM9->Reader (UDV port) on 1");
    // An entry that does not begin with a COM number is replaced whole by the physical port text,
    // even when a label follows its arrow, as in the "Not Found" case.
    EXPECT_EQ(EntryForMovedPort("", 34), "COM34->(physical port)");
    EXPECT_EQ(EntryForMovedPort("Not Found->X (UDV port) on 1", 5), "COM5->(physical port)");
}

} // namespace
} // namespace kestrova
