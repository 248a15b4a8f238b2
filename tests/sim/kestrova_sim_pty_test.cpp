// Runs the kestrova-sim program and talks to it through its pseudo-terminal, the way a host
// program opens a serial port.

#include <gtest/gtest.h>

// The program exists only where pseudo-terminals do.
#ifdef KT_SIM_PROGRAM

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "sim_test_support.h"

namespace kestrova {
namespace {

using namespace simtest;
using Clock = std::chrono::steady_clock;

// Generous bounds: these guard against hanging, they do not measure anything.
constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kAnswerLimit = std::chrono::seconds(5);

// Reads from fd until `done` says the bytes are complete or the limit passes.
template <typename Done> std::string readUntil(int fd, Done done, Clock::duration limit) {
    // Running out of time is not reported as an error: the bytes read so far come back, possibly
    // incomplete, so callers must check what they got.
    std::string bytes;
    const Clock::time_point deadline = Clock::now() + limit;
    while (!done(bytes) && Clock::now() < deadline) {
        // Waiting in slices of at most 50 ms lets the loop look at the deadline again even when
        // nothing arrives.
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return bytes;
}

// Owns one child process and the test's ends of its two pipes. TearDown also runs after a failed
// assertion, so a test that stops early leaves no process behind.
class SimProgram : public ::testing::Test {
protected:
    // Returns once the child has printed its first line, which is taken as the terminal's path.
    // The assertions only leave this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    void start(const std::vector<std::string>& extraArgs) {
        int toChild[2];
        int fromChild[2];
        ASSERT_EQ(::pipe(toChild), 0);
        ASSERT_EQ(::pipe(fromChild), 0);
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            // execv wants writable, null-terminated pointers, so the strings are copied and must
            // stay alive until the call. If it fails, _exit ends the child without running the
            // exit handlers inherited from the test program.
            std::vector<char*> argv;
            std::string program = KT_SIM_PROGRAM;
            argv.push_back(program.data());
            std::vector<std::string> args = extraArgs;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // This is now the only write end of the child's input, because both sides closed their
        // spare copies. Closing it therefore gives the child end of file.
        stdinOfChild = toChild[1];
        stdoutOfChild = fromChild[0];
        const std::string firstLine = readUntil(
            stdoutOfChild,
            [](const std::string& bytes) { return bytes.find('\n') != std::string::npos; },
            kStartLimit);
        ASSERT_NE(firstLine.find('\n'), std::string::npos) << "no path printed";
        ptyPath = firstLine.substr(0, firstLine.find('\n'));
    }

    // Opens the terminal as a host would: raw, every byte as it is.
    static int openPort(const std::string& path) {
        // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and
        // O_NONBLOCK keeps a read from outlasting the limit in readUntil. The caller closes the
        // descriptor; a failed open returns a negative value.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            termios settings{};
            ::tcgetattr(fd, &settings);
            ::cfmakeraw(&settings);
            ::tcsetattr(fd, TCSANOW, &settings);
        }
        return fd;
    }

    // Returns the raw status from waitpid, to be read with WIFEXITED and WEXITSTATUS, or -1 when
    // there is no child. A child that ignores SIGTERM past the limit is killed, so its status does
    // not count as a normal exit.
    int stopAndWait() {
        // Without this check, kill with a pid of -1 would signal every process the user may
        // signal.
        if (pid <= 0) {
            return -1;
        }
        ::kill(pid, SIGTERM);
        int status = 0;
        const Clock::time_point deadline = Clock::now() + kStartLimit;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            ::usleep(10000);
        }
        // The child has been reaped and its number may be reused, so a second call, such as the
        // one from TearDown, must not signal it.
        pid = -1;
        return status;
    }

    void TearDown() override {
        stopAndWait();
        if (stdinOfChild >= 0) {
            ::close(stdinOfChild);
        }
        if (stdoutOfChild >= 0) {
            ::close(stdoutOfChild);
        }
    }

    pid_t pid = -1;
    int stdinOfChild = -1;
    int stdoutOfChild = -1;
    std::string ptyPath;
};

TEST_F(SimProgram, AnswersTheFirmwareRequestAcrossReopensAndRemovesItsLink) {
    const std::string link =
        ::testing::TempDir() + "kestrova-sim-test-" + std::to_string(::getpid());
    ASSERT_NO_FATAL_FAILURE(start({"--link", link}));
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    // One ACK plus a 19-byte frame (STX, 16 characters, ETX, LRC) makes 20 bytes, the length
    // readUntil waits for below.
    const std::string expected = kAck + framed(kStx, "44KT-PP 01.02.03");
    // The host opens and closes the port several times; the device keeps answering.
    for (int round = 0; round < 3; ++round) {
        const int fd = openPort(round == 0 ? link : ptyPath);
        ASSERT_GE(fd, 0) << "round " << round;
        const std::string frame("\x02\x34\x34\x03\x03", 5);
        ASSERT_EQ(::write(fd, frame.data(), frame.size()), 5);
        const std::string got = readUntil(
            fd, [&](const std::string& bytes) { return bytes.size() >= expected.size(); },
            kAnswerLimit);
        EXPECT_EQ(got, expected) << "round " << round;
        ::close(fd);
    }

    const int status = stopAndWait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // lstat looks at the link itself, so a link left dangling would still be found and fail the
    // test.
    EXPECT_NE(::lstat(link.c_str(), &info), 0);
}

TEST_F(SimProgram, EndsWhenItsStandardInputClosesIfAsked) {
    ASSERT_NO_FATAL_FAILURE(start({"--exit-on-stdin-eof", "--udv"}));
    const int fd = openPort(ptyPath);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "/ver\n", 5), 5);
    const std::string got = readUntil(
        fd, [](const std::string& bytes) { return bytes.find('\n') != std::string::npos; },
        kAnswerLimit);
    EXPECT_EQ(got, "Kestrova PIN-pad KT-PP 01.02.03\n");
    ::close(fd);

    ::close(stdinOfChild);
    // Marks the pipe as closed so that TearDown does not close the same descriptor number again.
    stdinOfChild = -1;
    int status = 0;
    pid_t ended = 0;
    const Clock::time_point deadline = Clock::now() + kStartLimit;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
        ::usleep(10000);
    }
    // On a timeout `ended` is 0 and pid keeps its value, which lets TearDown stop the child.
    ASSERT_EQ(ended, pid);
    pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace kestrova

#endif
