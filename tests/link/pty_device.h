#pragma once

// The far end of a pseudo-terminal, held by the test, playing a device (or another program's
// terminal). POSIX only.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kestrova::testing {

// The far end of a pseudo-terminal plays the device.
class PtyDevice {
public:
    PtyDevice() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            const char* name = ::ptsname(master_);
            slavePath_ = name != nullptr ? name : "";
        }
    }
    ~PtyDevice() { hangUp(); }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
    const std::string& slavePath() const { return slavePath_; }

    void send(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads what the host wrote, waiting up to limitMs for `count` bytes.
    std::string receive(std::size_t count, int limitMs = 2000) {
        std::string got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < count && clock.elapsed() < limitMs) {
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, 20) > 0 && (fd.revents & POLLIN)) {
                char buffer[512];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    got.append(buffer, static_cast<std::size_t>(n));
                }
            }
            QCoreApplication::processEvents();
        }
        return got;
    }
    // Writes as much of `bytes` as the terminal takes now; returns how much it took.
    std::size_t offer(const std::string& bytes) {
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        ::fcntl(master_, F_SETFL, flags);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // No echo, no line editing, every byte as it is (through the master: the terminal's
    // settings are one for both ends).
    void makeRaw() {
        termios settings{};
        if (::tcgetattr(master_, &settings) == 0) {
            ::cfmakeraw(&settings);
            ::tcsetattr(master_, TCSANOW, &settings);
        }
    }
    void hangUp() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

// A link path no other test and no other copy of this program uses: a pseudo-terminal a
// test reaches through it is always the one the test made.
inline std::string UniqueLinkPath(const std::string& what) {
    static int made = 0;
    return ::testing::TempDir() + "kt-" + what + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(++made);
}

// A pseudo-terminal with the number `path` names, taken the way any program takes one; the
// ones handed out on the way are kept in `taken`. Null when another process got there first.
inline PtyDevice* TakeTerminalNumber(const std::string& path,
                                     std::vector<std::unique_ptr<PtyDevice>>& taken) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        taken.push_back(std::make_unique<PtyDevice>());
        if (!taken.back()->ok()) {
            return nullptr;
        }
        if (taken.back()->slavePath() == path) {
            // Raw, as a program that talks to a device over it sets it: no echo.
            taken.back()->makeRaw();
            return taken.back().get();
        }
    }
    return nullptr;
}

// Returns once a file made now gets a later stamp than `link` has: a terminal made after this
// is told apart from one made with the link, however coarse the system's file clock is.
inline bool WaitForFileClockPast(const std::string& link, int limitMs = 5000) {
    struct stat linkInfo {};
    if (::lstat(link.c_str(), &linkInfo) != 0) {
        return false;
    }
    const std::string probe = link + ".clock";
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        ::unlink(probe.c_str());
        const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
        struct stat probeInfo {};
        const bool stamped = fd >= 0 && ::fstat(fd, &probeInfo) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(probe.c_str());
        if (stamped && (probeInfo.st_ctim.tv_sec > linkInfo.st_mtim.tv_sec ||
                        (probeInfo.st_ctim.tv_sec == linkInfo.st_mtim.tv_sec &&
                         probeInfo.st_ctim.tv_nsec > linkInfo.st_mtim.tv_nsec))) {
            return true;
        }
    }
    return false;
}

} // namespace kestrova::testing
