// The session log on the main window: the pane's lines with their times, the wire trace of
// an exchange with the simulated PIN-pad, the menu item and its remembered choice, and a log
// that cannot be written.
#include "app/mainwindow/find_bar.h"
#include "app/mainwindow/session_log.h"
#include "app/mainwindow/session_log_command.h"
#include "qt_test_support.h"
#include "record_support.h"
#include "window_fixture.h"

#include <QAction>
#include <QStatusBar>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kestrova::testing {
namespace {

using recordtest::chunksOf;
using recordtest::headerLines;
using recordtest::readFile;
using recordtest::TempFolder;
using recordtest::unstampedLog;
using recordtest::wireLines;

const std::string kFrame44("\x02\x34\x34\x03\x03", 5);
const std::string kAck(1, '\x06');

class SessionRecord : public WindowTest {
protected:
    SessionRecord() { state().ClearMode = 0; } // the pane keeps every exchange

    SessionLog& log() { return window().sessionLog(); }
    QAction* menuItem() { return window().menuItem("mnuLogToFile"); }

    void openPort() {
        device_.setCommPort(1);
        ASSERT_TRUE(device_.setPortOpen(true));
        device_.setRThreshold(1);
    }
    void send(const std::string& command) {
        box()->setEditText(QString::fromStdString(command));
        window().btnSend_Click();
    }

    TempFolder folder;
};

TEST_F(SessionRecord, LogLinesMatchThePaneInOrderAndTheWireTraceHoldsTheExchange) {
    const std::string path = folder.path("bench.log");
    log().start({path, false});
    EXPECT_TRUE(log().active());
    EXPECT_TRUE(menuItem()->isChecked());
    EXPECT_EQ(log().wirePath(), folder.path("bench.wire.log"));
    openPort();
    state().bAckRcvd = true; // as the device test leaves it

    send("44");
    ASSERT_TRUE(waitFor("Decoded response -> "));
    const std::string response = state().sResponse;
    // Junk in front of the next answer: dropped by the receive rules, never shown.
    device_.model().faults().garbageBeforeStx = "ZQ";
    send("72");
    ASSERT_TRUE(waitFor("Rcvd <--  <STX>72"));
    pump_.sleepMs(500);
    pump_.processEvents();
    window().terminal().append("an unfinished line");
    log().flush();

    const std::string pane = window().terminal().text();
    // Every pane line, in order, with a time in front of it (stamps checked on the way);
    // an unfinished line is there as far as it goes.
    EXPECT_EQ(unstampedLog(readFile(path)), pane);

    const auto wire = wireLines(readFile(log().wirePath()));
    ASSERT_GE(wire.size(), 2u);
    EXPECT_EQ(wire.front().word, "START");
    EXPECT_EQ(wire[1].word, "OPEN");
    EXPECT_EQ(wire[1].bytes, "COM1");
    for (std::size_t i = 1; i < wire.size(); ++i) {
        EXPECT_GE(wire[i].stamp, wire[i - 1].stamp);
    }
    // The writes: the command, the ACK the program sent for the answer, and the same again.
    const std::string frame72 = "\x02"
                                "72\x03" +
                                std::string(1, '7' ^ '2' ^ '\x03');
    EXPECT_EQ(chunksOf(wire, "TX"), (std::vector<std::string>{kFrame44, kAck, frame72, kAck}));
    // The reads joined: the device's ACK and answer to 44, then its ACK, the junk and the
    // answer to 72; the junk is also traced as dropped.
    std::string read;
    for (const std::string& chunk : chunksOf(wire, "RX")) {
        read += chunk;
    }
    ASSERT_EQ(read.rfind(kAck + response + kAck + "ZQ", 0), 0u);
    EXPECT_EQ(read.substr(kAck.size() + response.size() + kAck.size() + 2, 3), "\x02"
                                                                               "72");
    EXPECT_EQ(chunksOf(wire, "DROP"), std::vector<std::string>{"ZQ"});

    log().stop();
    EXPECT_FALSE(menuItem()->isChecked());
    EXPECT_EQ(wireLines(readFile(log().wirePath())).back().word, "STOP");
    // After the stop the pane goes on alone.
    const std::string logged = readFile(path);
    window().terminal().append("\r\nnot recorded\r\n");
    EXPECT_EQ(readFile(path), logged);
}

TEST_F(SessionRecord, EachFileStartsWithItsHeaderAndTheStatusBarShowsTheLogging) {
    QLabel* indicator = window().logIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isHidden());
    window().setIniFileName("/etc/rig 3.INI");
    window().setDevicePathSource([](std::int16_t n) { return "/dev/pinpad" + std::to_string(n); });
    device_.setCommPort(1);
    device_.setSettings("19200,n,8,1");

    const std::string path = folder.path("headed.log");
    log().start({path, false});
    EXPECT_FALSE(indicator->isHidden());
    EXPECT_EQ(indicator->text().toStdString(), "LOG");
    EXPECT_NE(indicator->toolTip().toStdString().find(path), std::string::npos);
    // An indicator of its own: the panels keep their texts.
    const char* const indicators[] = {"NUM", "CAPS", "INS"};
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(label(window().controls().panels[i]), indicators[i - 2]);
    }
    window().terminal().append("\r\nline\r\n");
    log().stop();
    EXPECT_TRUE(indicator->isHidden());

    const std::string common = "# Port: COM1 (/dev/pinpad1)\r\n"
                               "# Line settings: 19200,n,8,1\r\n"
                               "# Settings file: /etc/rig 3.INI\r\n";
    const std::string logged = readFile(path);
    EXPECT_EQ(logged.rfind("# Kestrova Tester ", 0), 0u) << logged;
    EXPECT_EQ(headerLines(logged).substr(headerLines(logged).find("\r\n") + 2), common);
    EXPECT_NE(headerLines(logged).find(" session log\r\n"), std::string::npos);
    // The stamped lines: an empty line has no blank behind its stamp.
    EXPECT_EQ(unstampedLog(logged), "\r\nline\r\n");
    const std::string wire = readFile(log().wirePath());
    EXPECT_EQ(wire.rfind("# Kestrova Tester ", 0), 0u) << wire;
    EXPECT_NE(headerLines(wire).find(" wire trace\r\n" + common), std::string::npos) << wire;
    EXPECT_EQ(wireLines(wire).front().word, "START");
}

TEST_F(SessionRecord, AFileDeletedOrMovedWhileLoggingGoesOnAnewWithOneLineInThePane) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows does not let a file be deleted or moved while it is open";
#endif
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        bool wire; // the wire trace rather than the log
        bool moved;
    };
    for (const Case& c : {Case{"log deleted", false, false}, Case{"log moved", false, true},
                          Case{"wire trace deleted", true, false}}) {
        SCOPED_TRACE(c.name);
        window().terminal().clear();
        const std::string path = folder.path(std::string(c.name) + ".log");
        log().start({path, false});
        openPort();
        state().bAckRcvd = true;
        send("44");
        ASSERT_TRUE(waitFor("Decoded response -> "));
        log().flush();
        const std::string gone = c.wire ? log().wirePath() : path;
        const std::string before = readFile(gone);
        if (c.moved) {
            fs::rename(gone, gone + ".moved");
        } else {
            fs::remove(gone);
        }

        // Told without anything more being logged.
        const std::string line = SessionLogRenewedLine({gone});
        ASSERT_TRUE(testing::RunEventsUntil(
            [&] { return window().terminal().text().find(line) != std::string::npos; }, 10000))
            << window().terminal().text();
        send("72");
        ASSERT_TRUE(waitFor("Rcvd <--  <STX>72"));
        log().flush();
        EXPECT_TRUE(log().active());
        EXPECT_TRUE(prompts_.messages.empty());
        const std::string pane = window().terminal().text();
        EXPECT_EQ(pane.find(line), pane.rfind(line)); // one line

        const std::string renewed = readFile(gone);
        const auto lines = recordtest::linesOf(renewed);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_NE(lines[0].find(gone + " was deleted or moved while recording"), std::string::npos)
            << lines[0];
        EXPECT_EQ(lines[1].rfind("# Kestrova Tester ", 0), 0u);
        if (c.moved) {
            EXPECT_EQ(readFile(gone + ".moved"), before);
        }
        if (!c.wire) {
            // From the line that told it on, the new log has every pane line.
            EXPECT_EQ(unstampedLog(renewed), pane.substr(pane.find(line)));
        } else {
            // The exchange after the loss is in the new trace: the 72 and its ACK.
            const auto tx = chunksOf(wireLines(renewed), "TX");
            ASSERT_EQ(tx.size(), 2u);
            EXPECT_EQ(tx[0].substr(0, 3), "\x02" "72");
            EXPECT_EQ(tx[1], kAck);
            EXPECT_EQ(unstampedLog(readFile(path)), pane); // the log went on as before
        }
        log().stop();
        device_.setPortOpen(false);
    }
}

TEST_F(SessionRecord, ClearedAndReplacedPaneTextStaysInTheLog) {
    const std::string path = folder.path("kept.log");
    log().start({path, false});
    window().terminal().append("Sent  --> <STX>44<ETX><ETX>");
    window().btnClearSend_Click();
    window().terminal().setText("Port not opened");
    window().terminal().append("\r\nlast\r\n");
    log().stop();
    EXPECT_EQ(unstampedLog(readFile(path)),
              "Sent  --> <STX>44<ETX><ETX>\r\nPort not opened\r\nlast\r\n");

    // A second session appends to the named file; the window's end writes what is pending.
    log().start({path, false});
    window().terminal().append("second\r\n");
    window_.reset();
    EXPECT_EQ(unstampedLog(readFile(path)),
              "Sent  --> <STX>44<ETX><ETX>\r\nPort not opened\r\nlast\r\nsecond\r\n");
}

TEST_F(SessionRecord, TheMenuItemAsksStartsStopsAndTheChoiceIsRemembered) {
    const std::string ini = folder.path("tester.INI");
    window().setIniFileName(ini);
    const std::string logs = folder.path("logs");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(logs)));

    // Cancelling changes nothing.
    prompts_.saveAnswers.push_back(std::nullopt);
    window().mnuLogToFile_Click();
    EXPECT_FALSE(log().active());
    EXPECT_FALSE(menuItem()->isChecked());
    ASSERT_EQ(prompts_.saveRequests.size(), 1u);
    EXPECT_EQ(prompts_.saveRequests[0].title, kLogToFileTitle);
    // The dialog offers a dated name in the settings file's folder.
    EXPECT_TRUE(IsSessionLogFileName(FileNameOf(prompts_.saveRequests[0].fileName)));
    EXPECT_EQ(FolderOf(prompts_.saveRequests[0].fileName), folder.root());

    // Keeping a dated name: a folder, a new file every session.
    prompts_.saveAnswers.push_back(logs + "/kestrova-2000-01-01_00-00-00.log");
    window().mnuLogToFile_Click();
    ASSERT_TRUE(log().active());
    EXPECT_TRUE(menuItem()->isChecked());
    EXPECT_EQ(FolderOf(log().logPath()), logs);
    EXPECT_TRUE(IsSessionLogFileName(FileNameOf(log().logPath())));
    EXPECT_NE(FileNameOf(log().logPath()), "kestrova-2000-01-01_00-00-00.log"); // dated now
    EXPECT_NE(
        readFile(ini).find("[SessionLog]\r\nLogging=True\r\nFolder=" + logs + "\r\nFile=\r\n"),
        std::string::npos)
        << readFile(ini);

    // Clicking the checked item stops the record and remembers that.
    window().mnuLogToFile_Click();
    EXPECT_FALSE(log().active());
    EXPECT_FALSE(menuItem()->isChecked());
    EXPECT_NE(readFile(ini).find("Logging=False"), std::string::npos);

    // Any other name: that file, appended to, and offered again next time.
    const std::string named = logs + "/rig 3.log";
    prompts_.saveAnswers.push_back(named);
    window().mnuLogToFile_Click();
    EXPECT_EQ(log().logPath(), named);
    log().stop();

    // The next start-up takes the choice up again; --log wins over it.
    StartRememberedSessionLog(log(), ini, "");
    EXPECT_EQ(log().logPath(), named);
    const std::string commandLine = folder.path("cli.log");
    StartRememberedSessionLog(log(), ini, commandLine);
    EXPECT_EQ(log().logPath(), commandLine);
    log().stop();
    EXPECT_NE(readFile(ini).find("File=" + named), std::string::npos); // --log is not kept
}

// A small filesystem of its own, mounted for one test (needs root).
class TinyFilesystem {
public:
    explicit TinyFilesystem(const std::string& dir) : dir_(dir) {
        if (!QDir().mkpath(QString::fromStdString(dir))) {
            why_ = "no folder to mount on";
        } else if (::geteuid() != 0) {
            why_ = "mounting a tmpfs needs root";
        } else if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
            why_ = std::string("mount refused: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~TinyFilesystem() {
        if (mounted_) {
            ::umount2(dir_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& whyNot() const { return why_; }
    bool makeReadOnly() {
        return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }

private:
    std::string dir_;
    std::string why_;
    bool mounted_ = false;
};

TEST_F(SessionRecord, ALogOnAFullDiskStopsWithOneMessageAndTheProgramGoesOn) {
    TinyFilesystem tiny(folder.path("tiny"));
    if (!tiny.mounted()) {
        GTEST_SKIP() << "no tiny filesystem to fill: " << tiny.whyNot();
    }
    const std::string path = tiny.file("full.log");
    log().start({path, false});
    const std::string line(70, 'x');
    for (int i = 0; i < 2000; ++i) { // about 190 KB of log for a 64 KB disk
        window().terminal().append("line " + std::to_string(i) + " " + line + "\r\n");
        if (i % 100 == 0) {
            pump_.processEvents();
        }
    }
    log().flush();

    EXPECT_FALSE(log().active());
    EXPECT_FALSE(menuItem()->isChecked());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    const std::string& message = prompts_.messages[0].text;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
    const std::string pane = window().terminal().text();
    const std::string stopped = "*** Session log stopped: " + path + " could not be written (";
    ASSERT_NE(pane.find(stopped), std::string::npos);
    EXPECT_EQ(pane.find(stopped), pane.rfind(stopped)); // one line

    // What reached the disk reads as whole stamped pane lines, from the first on.
    const std::string written = readFile(path);
    ASSERT_FALSE(written.empty());
    const std::string complete = written.substr(0, written.rfind('\n') + 1);
    const std::string unstamped = unstampedLog(complete);
    EXPECT_EQ(pane.rfind(unstamped, 0), 0u);

    // The program and the pane go on; nothing more is asked.
    window().terminal().append("still here\r\n");
    openPort();
    state().bAckRcvd = true;
    send("44");
    EXPECT_TRUE(waitFor("Decoded response -> "));
    log().flush();
    EXPECT_EQ(prompts_.messages.size(), 1u);
}

TEST_F(SessionRecord, AFailureWaitsUntilNoReceivePassRuns) {
    log().start({folder.path("no-such-folder/x.log"), false});
    window().link().receivePassDepth = 1;
    log().flush();
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_TRUE(log().active());
    window().link().receivePassDepth = 0;
    log().checkWriter();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_NE(prompts_.messages[0].text.find(folder.path("no-such-folder/x.log")),
              std::string::npos);
    EXPECT_FALSE(log().active());
}

TEST_F(SessionRecord, ALogOnAReadOnlyDiskStopsWithOneMessageAndKeepsTheOldFile) {
    TinyFilesystem tiny(folder.path("readonly"));
    if (!tiny.mounted()) {
        GTEST_SKIP() << "no filesystem to make read-only: " << tiny.whyNot();
    }
    const std::string path = tiny.file("kept.log");
    const std::string earlier = "2026-12-15 09:00:00.000 an earlier session\r\n";
    std::ofstream(path, std::ios::binary) << earlier;
    ASSERT_TRUE(tiny.makeReadOnly()) << std::strerror(errno);

    window().terminal().append("before\r\n");
    log().start({path, false});
    window().terminal().append("while it fails\r\n");
    log().flush();
    EXPECT_FALSE(log().active());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_NE(prompts_.messages[0].text.find(path), std::string::npos);
    EXPECT_NE(prompts_.messages[0].text.find(std::strerror(EROFS)), std::string::npos)
        << prompts_.messages[0].text;
    EXPECT_EQ(readFile(path), earlier);
    window().terminal().append("after\r\n");
    EXPECT_EQ(window().terminal().text().rfind("after\r\n"), window().terminal().text().size() - 7);
}

} // namespace
} // namespace kestrova::testing
