#pragma once

// The bare client the runner is measured against: 44 and its response with nothing but poll,
// read and write on the device's path, so its time is the device's own.

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kestrova::bench {

inline constexpr const char kFirmwareFrame[] = "\x02"
                                               "44\x03\x03";

// A whole response frame (after its ACK) has arrived: an ETX with the LRC behind it.
inline bool ResponseComplete(const std::string& bytes) {
    const std::size_t stx = bytes.find('\x02');
    if (stx == std::string::npos) {
        return false;
    }
    const std::size_t etx = bytes.find('\x03', stx);
    return etx != std::string::npos && etx + 1 < bytes.size();
}

// `count` exchanges on `path`; each one's milliseconds from the write to the whole response.
inline std::vector<double> BareExchanges(const std::string& path, int count) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return times;
    }
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    const std::string frame(kFirmwareFrame, 5);
    for (int k = 0; k < count; ++k) {
        const Clock::time_point start = Clock::now();
        if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
            break;
        }
        std::string got;
        while (!ResponseComplete(got) && Clock::now() - start < std::chrono::seconds(5)) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 100) > 0) {
                char buffer[256];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    got.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const char ack = '\x06';
        (void)!::write(fd, &ack, 1);
    }
    ::close(fd);
    return times;
}

} // namespace kestrova::bench
