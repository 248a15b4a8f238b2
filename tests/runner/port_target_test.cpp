// What a test run opens for the ports it is given: a device another program holds is said to
// be in use, and one device given twice by two paths is refused before anything is opened.

#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <QSerialPort>

#include <string>
#include <unistd.h>

#include "pty_device.h"
#include "qt_test_support.h"
#include "runner/device_run.h"
#include "runner/port_target.h"

namespace kestrova {
namespace {

using kestrova::testing::PtyDevice;
using kestrova::testing::TestApp;
using kestrova::testing::UniqueLinkPath;

// A link made for one test and removed after it.
struct Link {
    explicit Link(const std::string& target) : path(UniqueLinkPath("bay")) {
        made = ::symlink(target.c_str(), path.c_str()) == 0;
    }
    ~Link() { ::unlink(path.c_str()); }
    std::string path;
    bool made = false;
};

TEST(PortTarget, ADeviceAnotherProgramHoldsIsInUse) {
    TestApp();
    PtyDevice device;
    ASSERT_TRUE(device.ok());
    // Another program's hold: a plain serial port, with its lock file and the terminal's
    // exclusive-use flag.
    QSerialPort other(QString::fromStdString(device.slavePath()));
    ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
    DeviceRunSettings settings;
    settings.port = device.slavePath();
    DeviceRun run(Script{}, settings);
    std::string error;
    EXPECT_FALSE(run.open(error));
    EXPECT_EQ(error, "cannot open " + device.slavePath() + ": in use by another program");
}

TEST(PortTarget, OneDeviceGivenTwiceIsFoundByWhatItIsNotByItsName) {
    PtyDevice device;
    PtyDevice another;
    ASSERT_TRUE(device.ok() && another.ok());
    Link link(device.slavePath());
    ASSERT_TRUE(link.made);
    const std::string pts = device.slavePath();
    const PortMap map{{41, pts}, {42, "simulator"}};
    struct Case {
        std::vector<std::string> ports;
        std::string problem; // empty: none
    };
    const Case cases[] = {
        {{pts, link.path}, "given twice: " + pts + " is " + link.path},
        {{link.path, "COM41"}, "given twice: " + link.path + " is COM41"},
        {{another.slavePath(), "simulator", pts, link.path},
         "given twice: " + pts + " is " + link.path},
        {{pts, another.slavePath()}, ""},
        {{"simulator", "COM42", pts}, ""},
        {{pts, "/kt-no-such-device", "/kt-no-such-device-either"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameDeviceTwice(c.ports, map).value_or(""), c.problem) << c.ports.front();
    }
}

} // namespace
} // namespace kestrova

#endif
