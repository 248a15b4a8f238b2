// kestrova-sim: the simulated PIN-pad served on a pseudo-terminal, for end-to-end runs
// through a real serial port path and for host software written without a device.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framing/display.h"
#include "sim/pinpad_model.h"
#include "sim/pty_posix.h"
#include "sim/sim_options.h"

namespace kestrova {
namespace {

// The handler does nothing but set this flag, since a signal handler may touch little else;
// Server::run tests it before each wait.
volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void onStopSignal(int) {
    gStopRequested = 1;
}

// Due times are set and compared on this clock, which does not jump when the system time is
// changed; a jump would hold answers back or release them early.
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Idle wake-up, so a lost signal cannot leave the program asleep for good.
constexpr int kIdleWaitMs = 1000;
// Pause after a hang-up or read error on the master, so a dead line is not polled in a loop.
constexpr int kErrorPauseMs = 50;

void pauseMs(int ms) {
    // The nanosecond field must stay below one second, so ms has to be under 1000; 50 gives
    // 50,000,000.
    timespec pause{0, ms * 1000000L};
    ::nanosleep(&pause, nullptr);
}

// SIGINT and SIGTERM are blocked except inside ppoll, so a stop request always wakes it.
bool installStopSignals(sigset_t& waitMask) {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGINT, &action, nullptr) != 0 || ::sigaction(SIGTERM, &action, nullptr) != 0) {
        return false;
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    if (::sigprocmask(SIG_BLOCK, &blocked, &waitMask) != 0) {
        return false;
    }
    // waitMask now holds the mask that was in force before. Taking the two signals out lets ppoll
    // admit them even when the program was started with them blocked.
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    return true;
}

bool makeLink(const std::string& linkPath, const std::string& target) {
    struct stat existing {};
    // lstat looks at the link itself, so a link whose terminal is gone is still found; stat would
    // report nothing there, and symlink would then fail on the existing name.
    if (::lstat(linkPath.c_str(), &existing) == 0) {
        // Replace a link left by an earlier run, never a real file.
        if (!S_ISLNK(existing.st_mode) || ::unlink(linkPath.c_str()) != 0) {
            return false;
        }
    }
    return ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

// Carries bytes between the terminal's master side and the model in a single loop. It uses the
// descriptor without closing it, so the PtyPair must outlive it.
class Server {
public:
    Server(const SimOptions& options, int master)
        : model_(options.settings), master_(master), verbose_(options.verbose),
          watchStdin_(options.exitOnStdinEof) {
        model_.faults() = options.faults;
    }

    // Returns 0 on a stop request or at the end of standard input, and 1 when polling fails. A
    // signal ends ppoll with EINTR, and the loop condition then sees the flag.
    int run(const sigset_t& waitMask) {
        while (gStopRequested == 0) {
            std::vector<pollfd> fds;
            // POLLOUT is asked for only while bytes wait: a writable terminal would otherwise end
            // ppoll at once and keep the loop spinning.
            fds.push_back(
                {master_, static_cast<short>(POLLIN | (unsent_.empty() ? 0 : POLLOUT)), 0});
            if (watchStdin_) {
                fds.push_back({STDIN_FILENO, POLLIN, 0});
            }
            const timespec timeout = waitUntilNextDue();
            const int ready = ::ppoll(fds.data(), fds.size(), &timeout, &waitMask);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                std::perror("kestrova-sim: poll");
                return 1;
            }
            // Data comes before a hang-up, so bytes the host wrote just before closing are still
            // read.
            if (fds[0].revents & POLLIN) {
                readFromHost();
            } else if (fds[0].revents & (POLLHUP | POLLERR)) {
                pauseMs(kErrorPauseMs);
            }
            if (watchStdin_ && fds.size() > 1 && (fds[1].revents & (POLLIN | POLLHUP)) &&
                stdinAtEnd()) {
                return 0;
            }
            // Runs after a timeout as well as after input, so an answer without delay leaves in
            // the same pass as its command.
            sendDue();
        }
        return 0;
    }

private:
    timespec waitUntilNextDue() const {
        double waitMs = kIdleWaitMs;
        if (const auto due = model_.nextDue()) {
            waitMs = std::clamp((*due - steadySeconds()) * 1000.0, 0.0, double(kIdleWaitMs));
        }
        // Rounded up, because waking early could find nothing due and poll again with a zero wait:
        // 250.2 ms becomes 251, that is 0 s and 251,000,000 ns.
        const long wholeMs = static_cast<long>(std::ceil(waitMs));
        return timespec{wholeMs / 1000, (wholeMs % 1000) * 1000000L};
    }

    void readFromHost() {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            // The model only appends to these lists, so whatever lies beyond the old sizes came
            // from this read.
            const std::size_t framesBefore = model_.receivedFrames().size();
            const std::size_t linesBefore = model_.receivedLines().size();
            model_.receive(std::string_view(buffer, static_cast<std::size_t>(n)), steadySeconds());
            logNew("frame", model_.receivedFrames(), framesBefore);
            logNew("line", model_.receivedLines(), linesBefore);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            pauseMs(kErrorPauseMs);
        }
    }

    // What was read is thrown away; only the end matters, and an error other than EAGAIN or EINTR
    // counts as the end too.
    bool stdinAtEnd() {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
    }

    void sendDue() {
        const std::string due = model_.takeDue(steadySeconds());
        if (!due.empty()) {
            log("sent", due);
            unsent_ += due;
        }
        while (!unsent_.empty()) {
            // A write may take just part of the bytes; the rest stays in unsent_ in order, and
            // later answers are appended behind it.
            const ssize_t n = ::write(master_, unsent_.data(), unsent_.size());
            if (n <= 0) {
                return; // the terminal's buffer is full; POLLOUT tells when to go on
            }
            unsent_.erase(0, static_cast<std::size_t>(n));
        }
    }

    void logNew(const char* what, const std::vector<std::string>& items, std::size_t from) {
        for (std::size_t k = from; k < items.size(); ++k) {
            log(what, items[k]);
        }
    }

    // Goes to standard error, since standard output carries the terminal's path for whoever
    // started the program.
    void log(const char* what, const std::string& bytes) const {
        if (verbose_) {
            std::cerr << "kestrova-sim: " << what << ' ' << FormatForDisplay(bytes, 0) << '\n';
        }
    }

    PinPadModel model_;
    int master_;
    bool verbose_;
    bool watchStdin_;
    std::string unsent_;
};

int runProgram(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const SimOptionsResult parsed = ParseSimOptions(args);
    if (!parsed.error.empty()) {
        std::cerr << "kestrova-sim: " << parsed.error << "\n\n" << SimUsage();
        return 2;
    }
    SimOptions options = parsed.options;
    if (!options.seedGiven) {
        options.settings.readings.seed = std::random_device{}();
    }
    if (options.showHelp) {
        std::cout << SimUsage();
        return 0;
    }

    sigset_t waitMask;
    // Done before the link exists: a stop request from here on is held until ppoll admits it, so
    // run ends normally and the link is removed below.
    if (!installStopSignals(waitMask)) {
        std::perror("kestrova-sim: signals");
        return 1;
    }
    PtyPair pty;
    std::string error;
    if (!pty.open(error)) {
        std::cerr << "kestrova-sim: " << error << '\n';
        return 1;
    }
    if (!options.linkPath.empty() && !makeLink(options.linkPath, pty.slavePath())) {
        std::cerr << "kestrova-sim: cannot make the link " << options.linkPath << ": "
                  << std::strerror(errno) << '\n';
        return 1;
    }
    // Printed once the link is in place and flushed by endl, so a program reading a pipe can open
    // either path as soon as it sees this line.
    std::cout << pty.slavePath() << std::endl;

    Server server(options, pty.masterFd());
    const int status = server.run(waitMask);
    if (!options.linkPath.empty()) {
        ::unlink(options.linkPath.c_str());
    }
    return status;
}

} // namespace
} // namespace kestrova

int main(int argc, char** argv) {
    return kestrova::runProgram(argc, argv);
}
