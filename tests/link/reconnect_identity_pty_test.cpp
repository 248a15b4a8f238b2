// A lost port whose path comes to lead to another program's pseudo-terminal: the number of a
// freed terminal goes to whoever asks next, and a link its device left behind then leads there.
// The watcher must leave that terminal alone, and still take the device when it comes back
// through its link.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "link/device_identity.h"
#include "link/qt_serial_component.h"
#include "link/reconnect_watcher.h"
#include "link_fakes.h"
#include "pty_device.h"
#include "qt_test_support.h"
#include "tests/support/text_count.h"

namespace kestrova::testing {
namespace {

constexpr std::int16_t kLinkPort = 41;

struct Route {
    const char* what;
    bool viaLink; // false: the settings file names the terminal by its number
};

void PrintTo(const Route& route, std::ostream* out) {
    *out << route.what;
}

class ReconnectIdentity : public ::testing::TestWithParam<Route> {};

TEST_P(ReconnectIdentity, AnotherProgramsTerminalAtTheLostPathIsLeftAloneAndTheDeviceIsTakenBack) {
    TestApp();
    auto device = std::make_unique<PtyDevice>();
    ASSERT_TRUE(device->ok());
    const std::string number = device->slavePath();
    const std::string link = UniqueLinkPath("identity");
    if (GetParam().viaLink) {
        ASSERT_EQ(::symlink(number.c_str(), link.c_str()), 0);
    }
    const std::string path = GetParam().viaLink ? link : number;

    const DeviceIdentity atOpen = IdentifyDevice(path);
    EXPECT_TRUE(atOpen.known);
    EXPECT_TRUE(atOpen.pseudoTerminal);
    ASSERT_EQ(atOpen.links.size(), GetParam().viaLink ? 1u : 0u);

    QtSerialComponent port;
    StringTerminal terminal;
    port.setPortMap({{kLinkPort, path}});
    port.setCommPort(kLinkPort);
    ReconnectWatcher watcher(ReconnectEnvironment{port, terminal, PortMap{{kLinkPort, path}}});
    ASSERT_TRUE(port.setPortOpen(true)) << port.lastError();
    port.setRThreshold(1);

    device->hangUp(); // the device dies; its link, if any, stays behind
    ASSERT_TRUE(RunEventsUntil([&] { return watcher.watching(); }, 10000)) << terminal.text();

    std::vector<std::unique_ptr<PtyDevice>> taken;
    PtyDevice* stranger = TakeTerminalNumber(number, taken);
    // Frames the other program's terminal carries, written after every look: a port that took
    // this terminal for its device would read them and answer.
    const std::string frame = std::string("\x02") + "44KT-PP 01.02.03" + "\x03" + "\x33";
    const int looksBefore = watcher.looks();
    int written = looksBefore;
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            if (stranger != nullptr && watcher.looks() > written) {
                written = watcher.looks();
                stranger->offer(frame);
            }
            return watcher.looks() >= looksBefore + 6 || port.portOpen();
        },
        20000));
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(CountOf(terminal.text(), " back"), 0u) << terminal.text();
    EXPECT_TRUE(watcher.watching());
    if (stranger != nullptr) {
        EXPECT_EQ(stranger->receive(1, 200), "") << "the program wrote into another's terminal";
    }
    if (!GetParam().viaLink) {
        return; // a terminal named by number has no way back
    }

    // The device starts again and makes its link anew, as the simulated PIN-pad does.
    auto back = std::make_unique<PtyDevice>();
    ASSERT_TRUE(back->ok());
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_EQ(::symlink(back->slavePath().c_str(), link.c_str()), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return port.portOpen(); }, 10000)) << terminal.text();
    EXPECT_EQ(CountOf(terminal.text(), "Port COM41 back\r\n"), 1u) << terminal.text();
    port.output("ping");
    EXPECT_EQ(back->receive(4, 5000), "ping");
    port.setPortOpen(false);
    ::unlink(link.c_str());
}

INSTANTIATE_TEST_SUITE_P(Routes, ReconnectIdentity,
                         ::testing::Values(Route{"ThroughALinkLeftBehind", true},
                                           Route{"ByNumber", false}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace kestrova::testing

#endif
