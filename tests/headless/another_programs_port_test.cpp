// The real program given a port that is another program's: a link left behind by a device
// that died, whose pseudo-terminal number was freed and taken by another program, and a port
// another program holds by its lock file. A run refuses it at once, a station waits on it and
// takes only a device that makes its link anew; the other program's terminal gets no byte.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "tester_process.h"

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pty_device.h"
#endif

namespace kestrova {
namespace {
#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)

using kestrova::testing::Outcome;
using kestrova::testing::PtyDevice;

// Frames another program's terminal carries: a port that took it for its device would read
// them as the device's answers.
const std::string kStrangersFrame = std::string("\x02") + "44KT-PP 09.09.09" + "\x03" + "\x33";

// The lock folder other programs use; the tests that need it are skipped where it cannot be
// written.
constexpr const char* kLockFolder = "/var/lock";

// A lock file of another program's making, removed when the test ends.
class LockFile {
public:
    LockFile(const std::string& device, long long pid) {
        const std::string dev = "/dev/";
        std::string name = device.rfind(dev, 0) == 0 ? device.substr(dev.size()) : device;
        for (char& c : name) {
            c = c == '/' ? '_' : c;
        }
        path_ = std::string(kLockFolder) + "/LCK.." + name;
        char text[32];
        std::snprintf(text, sizeof text, "%10lld\n", pid); // the usual form: padded decimal
        QFile file(QString::fromStdString(path_));
        made_ = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                file.write(text) == static_cast<qint64>(std::char_traits<char>::length(text));
    }
    ~LockFile() { ::unlink(path_.c_str()); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    bool made() const { return made_; }
    bool present() const { return QFile::exists(QString::fromStdString(path_)); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool made_ = false;
};

// A process id that named a process a moment ago and names none now.
pid_t deadProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class AnotherProgramsPort : public kestrova::testing::TesterFixture {
protected:
    // A link made for a device's terminal; the device dies and its number goes to another
    // program, made after the link. Null when yet another process took the number first.
    PtyDevice* linkLeftBehind(const QString& link) {
        auto device = std::make_unique<PtyDevice>();
        if (!device->ok() ||
            ::symlink(device->slavePath().c_str(), link.toLocal8Bit().constData()) != 0 ||
            !kestrova::testing::WaitForFileClockPast(link.toStdString())) {
            return nullptr;
        }
        const std::string number = device->slavePath();
        device->hangUp();
        return kestrova::testing::TakeTerminalNumber(number, taken);
    }

    std::vector<std::unique_ptr<PtyDevice>> taken;
};

TEST_F(AnotherProgramsPort, ARunRefusesALinkLeftBehindAndSendsNothing) {
    const QString link = dir.filePath("bay1");
    PtyDevice* stranger = linkLeftBehind(link);
    if (stranger == nullptr) {
        GTEST_SKIP() << "another process took the freed terminal first";
    }
    stranger->offer(kStrangersFrame);
    const QString script = writeFile("unit.txt", "44\r\n");
    const Outcome outcome = runTester({"--run", script, "--port", link});
    EXPECT_EQ(outcome.exitCode, 2) << outcome.out.toStdString();
    EXPECT_EQ(outcome.err.toStdString(), ("kestrova-tester: cannot open " + link +
                                          ": leads to another program's pseudo-terminal (the "
                                          "link is older than the terminal)\n")
                                             .toStdString());
    EXPECT_EQ(stranger->receive(1, 300), "") << "the program wrote into another's terminal";
}

// At start the station finds the link left behind and waits; nothing it does reaches the
// other program's terminal; the device that starts again and makes its link anew is tested.
TEST_F(AnotherProgramsPort, AStationWaitsOnALinkLeftBehindAndTestsTheDeviceThatMakesItAnew) {
    const QString link = dir.filePath("pinpad");
    PtyDevice* stranger = linkLeftBehind(link);
    if (stranger == nullptr) {
        GTEST_SKIP() << "another process took the freed terminal first";
    }
    const QString script = writeFile("unit.txt", kestrova::testing::kStationUnitScript);
    QProcess tester;
    startTester(tester, {"--run", script, "--watch", "--port", link});
    kestrova::testing::Printed said(tester);
    ASSERT_TRUE(said.wait(link + ": waiting for a unit\n")) << said.out.toStdString();
    // The station looks at the path a few times a second meanwhile.
    for (int look = 0; look < 6; ++look) {
        stranger->offer(kStrangersFrame);
        EXPECT_EQ(stranger->receive(1, 250), "") << "the station wrote into another's terminal";
    }
    said.take();
    EXPECT_FALSE(said.out.contains("unit 1")) << said.out.toStdString();

    ASSERT_FALSE(startSim({"--link", link, "--dsn", "KTPP00000000BACK"}).isEmpty());
    ASSERT_TRUE(said.wait(link + ": unit 1 PASS  firmware=KT-PP 01.02.03, serial=KTPP00000000BACK"))
        << said.out.toStdString();
    ::kill(static_cast<pid_t>(tester.processId()), SIGINT);
    ASSERT_TRUE(tester.waitForFinished(10000));
    said.take();
    EXPECT_EQ(tester.exitCode(), 0) << said.err.toStdString();
    EXPECT_FALSE(said.out.contains("unit 2")) << said.out.toStdString();
    EXPECT_EQ(stranger->receive(1, 100), "");
}

// Another program holds the port by its lock file (its live process id): the run says so, as
// for any held port, and the lock stays; by the link or by the terminal's own path alike.
TEST_F(AnotherProgramsPort, ALockFileOfALiveProgramRefusesThePortAndStays) {
    PtyDevice device;
    ASSERT_TRUE(device.ok());
    const QString pts = QString::fromStdString(device.slavePath());
    const QString bay = dir.filePath("bay1");
    ASSERT_EQ(::symlink(device.slavePath().c_str(), bay.toLocal8Bit().constData()), 0);
    // This test's own process has the terminal's far end open: the holder is alive.
    LockFile lock(device.slavePath(), ::getpid());
    if (!lock.made()) {
        GTEST_SKIP() << "cannot write " << kLockFolder;
    }
    const QString script = writeFile("unit.txt", "44\r\n");
    for (const QString& port : {pts, bay}) {
        const Outcome outcome = runTester({"--run", script, "--port", port});
        EXPECT_EQ(outcome.exitCode, 2) << outcome.out.toStdString();
        EXPECT_EQ(outcome.err.toStdString(),
                  ("kestrova-tester: cannot open " + port + ": in use by another program\n")
                      .toStdString());
        EXPECT_TRUE(lock.present()) << port.toStdString();
        EXPECT_EQ(device.receive(1, 200), "") << port.toStdString();
    }
}

TEST_F(AnotherProgramsPort, ALockFileOfAProgramThatIsGoneIsRemovedAndThePortOpens) {
    const QString pty = startSim();
    ASSERT_FALSE(pty.isEmpty());
    LockFile lock(pty.toStdString(), deadProcess());
    if (!lock.made()) {
        GTEST_SKIP() << "cannot write " << kLockFolder;
    }
    const QString script = writeFile("unit.txt", ";@expect response <STX>44KT-PP*\r\n44\r\n");
    const Outcome outcome = runTester({"--run", script, "--port", pty});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.endsWith("1 passed, 0 failed\n")) << outcome.out.toStdString();
    EXPECT_FALSE(lock.present());
}

#endif
} // namespace
} // namespace kestrova
