// The reconnect watch as the program wires it: on for a port the settings file routes to a
// pseudo-terminal, ended by the operator's Comms command, switched off by the settings file.
#if !defined(_WIN32)

#include "app/startup/startup_program.h"
#include "startup_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace kestrova {
namespace {

using startuptest::ScriptedPrompts;
using startuptest::TempFolder;
using startuptest::VirtualPump;
using startuptest::writeFile;

// Polls on the real clock, not the pump's, since losing a pseudo-terminal is reported by the
// operating system. The condition is tested once more after the loop, so success in the last round
// still counts when the limit has passed.
bool runEventsUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// The test holds the master end and the program opens the slave end as COM41. Since program keeps
// using prompts and the pump's clock, which points back into pump, both must outlive it.
struct PtyRig {
    explicit PtyRig(const std::string& extraSettings = "") {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
        const std::string slave = ::ptsname(master);
        ini = folder.path("reconnect.INI");
        writeFile(ini, "[PortMap]\r\nCOM41=" + slave + "\r\n[COMSettings]\r\nComPort= 41\r\n" +
                           extraSettings);
        program = std::make_unique<StartupProgram>(ini, prompts, pump, pump.clock());
        pump.device = &program->simulator();
    }
    ~PtyRig() {
        // The program goes first, while the master is still open, so an ordinary tear-down does
        // not look like a lost port.
        program.reset();
        if (master >= 0) {
            ::close(master);
        }
    }
    void unplug() {
        ::close(master);
        // Keeps the destructor from closing the same descriptor number again, which might by then
        // belong to another file.
        master = -1;
    }
    std::string pane() { return program->window().terminal().text(); }

    TempFolder folder;
    std::string ini;
    int master = -1;
    ScriptedPrompts prompts;
    VirtualPump pump;
    std::unique_ptr<StartupProgram> program;
};

TEST(ReconnectInTheProgram, ALostPortIsWatchedUntilTheOperatorPicksAPort) {
    PtyRig rig;
    rig.program->start();
    ASSERT_TRUE(rig.program->comm().portOpen()) << rig.pane();
    ASSERT_TRUE(rig.program->reconnect().enabled());
    ASSERT_TRUE(rig.program->reconnect().remembered());
    EXPECT_TRUE(rig.program->reconnect().remembered()->routed);

    rig.unplug();
    ASSERT_TRUE(runEventsUntil([&] { return rig.program->reconnect().watching(); }, 5000))
        << rig.pane();
    EXPECT_NE(rig.pane().find("Port COM41 lost ("), std::string::npos);

    // The operator opens Comms and cancels: the command opens the listed port again (it is
    // gone, so that fails), and the watch is over either way.
    rig.pump.onEvents = [&] {
        frmInterface* dialog = rig.program->comms().dialog();
        if (dialog != nullptr && dialog->isVisible()) {
            dialog->CancelButton_Click();
        }
    };
    // The onEvents handler has to be set before this, because the checks below follow the signal
    // without any waiting.
    emit rig.program->window().portPanelDoubleClicked();
    EXPECT_FALSE(rig.program->reconnect().watching());
    EXPECT_EQ(rig.pane().find(" back"), std::string::npos);
}

TEST(ReconnectInTheProgram, TheSettingsFileSwitchesTheWatchOff) {
    PtyRig rig("[Reconnect]\r\nWatchForReturn=0\r\n");
    rig.program->start();
    ASSERT_TRUE(rig.program->comm().portOpen()) << rig.pane();
    EXPECT_FALSE(rig.program->reconnect().enabled());
    rig.unplug();
    // The loss is still reported with the watch off. Waiting for that message matters: checked
    // earlier, watching() would be false simply because nothing had been noticed yet.
    ASSERT_TRUE(runEventsUntil(
        [&] { return rig.pane().find("Port COM41 lost (") != std::string::npos; }, 5000));
    EXPECT_FALSE(rig.program->reconnect().watching());
}

} // namespace
} // namespace kestrova

#endif
