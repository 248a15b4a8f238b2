/*
 * Checks the text that tells an operator what is known about a serial port, from the plain
 * formatter up to the dialog that shows it. Hand-built facts go through the formatter first, then
 * a real pseudo-terminal behind a symbolic link goes through the system lookup. Last, the dialog
 * gets its facts from a callback, so its tooltips don't depend on the ports of the machine that
 * runs the test. That dialog test builds on the shared rig, which also creates the Qt application.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "ports/frm_interface.h"
#include "ports/port_facts.h"
#include "ports/registry.h"
#include "ports_ui_support.h"

namespace kestrova {
namespace {

// Every field is filled in, so the formatter has a line for each fact. It is returned by value,
// which lets a test blank single fields in its own copy.
PresentPort ftdiAdapter() {
    PresentPort port;
    port.name = "ttyUSB0";
    port.location = "/dev/ttyUSB0";
    port.description = "FT232R USB UART";
    port.manufacturer = "FTDI";
    port.serialNumber = "A1B2C3";
    port.vendorId = 0x0403;
    port.productId = 0x6001;
    return port;
}

TEST(PortFacts, TheToolTipsLinesForWhatIsKnown) {
    PortFacts usb;
    usb.listed = ftdiAdapter();
    PortFacts routedPty;
    routedPty.routedPath = "/tmp/pinpad";
    routedPty.resolvedPath = "/dev/pts/3";
    routedPty.pseudoTerminal = true;
    // With the description empty and the vendor id reset, their parts drop out: the last line
    // shrinks from "Vendor id 0403, product id 6001" to "Product id 6001", with its own capital.
    PortFacts byId;
    byId.routedPath = "/dev/serial/by-id/usb-FTDI_A1B2C3";
    byId.resolvedPath = "/dev/ttyUSB0";
    byId.listed = ftdiAdapter();
    byId.listed->description.clear();
    byId.listed->vendorId.reset();
    PortFacts plain;
    // A name and location alone add no line, so the expected text is empty, the same as for facts
    // with nothing set.
    plain.listed = PresentPort{"ttyS0", "/dev/ttyS0", "", "", "", {}, {}};

    struct Case {
        const char* what;
        // A reference is enough even for the temporary PortFacts{} below: bound in a braced
        // aggregate, it lives as long as the array.
        const PortFacts& facts;
        const char* text;
    };
    const Case cases[] = {
        {"USB adapter", usb,
         "Description: FT232R USB UART\nManufacturer: FTDI\nSerial number: A1B2C3\n"
         "Vendor id 0403, product id 6001"},
        {"routed pseudo-terminal", routedPty,
         "Routed by the settings file (PortMap) to /tmp/pinpad, which leads to /dev/pts/3\n"
         "No modem lines (pseudo-terminal): reported as docked"},
        {"routed by-id link, some facts missing", byId,
         "Routed by the settings file (PortMap) to /dev/serial/by-id/usb-FTDI_A1B2C3, which "
         "leads to /dev/ttyUSB0\nManufacturer: FTDI\nSerial number: A1B2C3\nProduct id 6001"},
        {"a port the system says nothing more of", plain, ""},
        {"nothing known", PortFacts{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortFactsText(c.facts), c.text) << c.what;
    }
    for (const char* pty : {"/dev/pts/0", "/dev/pts/17", "/dev/ptmx"}) {
        EXPECT_TRUE(IsPseudoTerminalPath(pty)) << pty;
    }
    // The bare "/dev/pts/" is refused because no terminal number follows, and "/tmp/pts/1" because
    // the directory has to match from the root.
    for (const char* other : {"/dev/pts/", "/dev/ttyS0", "/dev/ttyUSB0", "/tmp/pts/1", ""}) {
        EXPECT_FALSE(IsPseudoTerminalPath(other)) << other;
    }
}

#if !defined(_WIN32)
// A pseudo-terminal behind a link the settings file routes a number to, as the README's
// simulated PIN-pad on a serial line is set up.
TEST(PortFacts, ARoutedPseudoTerminalOnThisSystem) {
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal. The
    // slave side can be opened only after grantpt and unlockpt.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    // The process id keeps test programs running at the same time from fighting over one link. An
    // old link of that name is removed first, since symlink fails when the name exists.
    const std::string link = ::testing::TempDir() + "kestrova-facts-" + std::to_string(::getpid());
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(slave.c_str(), link.c_str()), 0);

    // Number 41 leads through the link to the terminal. Number 40 is mapped to a word instead of a
    // device path, and 0 is not mapped at all; both must give an empty text.
    const PortMap map{{41, link}, {40, "simulator"}};
    const PortFacts facts = SystemPortFacts(41, map);
    EXPECT_EQ(facts.routedPath, link);
    EXPECT_EQ(facts.resolvedPath, slave);
    EXPECT_TRUE(facts.pseudoTerminal);
    EXPECT_FALSE(facts.listed);
    EXPECT_EQ(PortFactsText(facts), "Routed by the settings file (PortMap) to " + link +
                                        ", which leads to " + slave +
                                        "\nNo modem lines (pseudo-terminal): reported as docked");
    EXPECT_EQ(PortFactsText(SystemPortFacts(40, map)), "");
    EXPECT_EQ(PortFactsText(SystemPortFacts(0, map)), "");

    ::unlink(link.c_str());
    ::close(master);
}
#endif

TEST(PortFacts, TheDialogsToolTipAddsTheFactsAndTheEntriesKeepTheirTexts) {
    portstest::PortsRig rig;
    // setEntries leaves iPortIndex at the number of entries, here 3, so the index is set again
    // afterwards. Index 1 is COM33, whose tooltip the list itself must then carry.
    rig.setEntries({"COM1->(physical port)", "COM33->(physical port)",
                    "Not Found->Reader (UDV port) on Not Found"});
    rig.ports.iPortIndex = 1;
    MapRegistry registry;
    InterfaceEnvironment env{rig.open, registry, nullptr, nullptr, &rig.keys};
    env.deviceForPort = [](std::int16_t number) { return SystemDeviceForPort(number); };
    std::vector<int> asked;
    // Only number 33 has facts, so COM1's tooltip must stop after its device line. The callback
    // writes to asked by reference, which works because asked is declared before the dialog and so
    // outlives it.
    env.portFacts = [&asked](std::int16_t number) {
        asked.push_back(number);
        return number == 33 ? PortFactsText(PortFacts{"", "", ftdiAdapter(), false})
                            : std::string();
    };
    frmInterface dialog(env);
    dialog.Form_Activate();
    QComboBox* list = dialog.controls().lstComPort;
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(1).toStdString(), "COM33->(physical port)");
    const std::string usbTip = "COM33 is /dev/ttyUSB0 on this system\nDescription: FT232R USB "
                               "UART\nManufacturer: FTDI\nSerial number: A1B2C3\nVendor id "
                               "0403, product id 6001";
    EXPECT_EQ(list->itemData(1, Qt::ToolTipRole).toString().toStdString(), usbTip);
    EXPECT_EQ(list->toolTip().toStdString(), usbTip); // the selected entry's
    EXPECT_EQ(list->itemData(0, Qt::ToolTipRole).toString().toStdString(),
              "COM1 is /dev/ttyS0 on this system");
    EXPECT_EQ(list->itemData(2, Qt::ToolTipRole).toString().toStdString(),
              "The device driver tells this UDV port's number when it is opened");
    // A UDV entry that names no port is not asked about.
    for (const int number : asked) {
        EXPECT_TRUE(number == 1 || number == 33) << number;
    }
    dialog.Form_Unload();
}

} // namespace
} // namespace kestrova
