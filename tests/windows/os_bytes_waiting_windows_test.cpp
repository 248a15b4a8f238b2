// The count of bytes the system holds for a serial port, on two ports joined end to end
// (KT_TEST_COM_PAIR="COM5,COM6"): what one end writes waits on the other until it is read.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "link/os_bytes_waiting.h"

namespace kestrova {
namespace {

// Owns one serial port handle and closes it at the end of its scope; copying is forbidden because
// two owners would close the same handle twice. The constructor does not report a failed open, so
// check handle() against INVALID_HANDLE_VALUE before use.
class OpenPort {
public:
    explicit OpenPort(const std::string& name) {
        // The device prefix is needed for ports from COM10 up, which do not open by their bare
        // name.
        const std::string path = "\\\\.\\" + name;
        handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) {
            // Reads return at once with what is there.
            COMMTIMEOUTS timeouts{};
            // MAXDWORD has this effect only while both total read timeouts are zero, as the braces
            // above leave them.
            timeouts.ReadIntervalTimeout = MAXDWORD;
            SetCommTimeouts(handle_, &timeouts);
        }
    }
    ~OpenPort() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    OpenPort(const OpenPort&) = delete;
    OpenPort& operator=(const OpenPort&) = delete;

    HANDLE handle() const { return handle_; }
    bool write(const std::string& bytes) const {
        DWORD done = 0;
        return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) !=
                   0 &&
               done == bytes.size();
    }
    // Returns at most `count` bytes, fewer if fewer are there. A failed read gives an empty text,
    // just like a port with nothing waiting.
    std::string read(DWORD count) const {
        std::string buffer(count, '\0');
        DWORD done = 0;
        if (!ReadFile(handle_, buffer.data(), count, &done, nullptr)) {
            return {};
        }
        buffer.resize(done);
        return buffer;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Waits until the count settles at `expected` (the bytes cross the pair on their own time).
int countWhenSettled(HANDLE port, int expected) {
    int count = 0;
    // Gives up after 200 tries 10 ms apart, about two seconds, and returns the last count so that
    // the caller's check can show it.
    for (int i = 0; i < 200; ++i) {
        count = OsBytesWaiting(port);
        if (count == expected) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return count;
}

TEST(OsBytesWaiting, CountsWhatArrivedAndNotYetRead) {
    const char* pair = std::getenv("KT_TEST_COM_PAIR");
    // Without a joined pair the test is skipped, not failed.
    if (pair == nullptr) {
        GTEST_SKIP() << "KT_TEST_COM_PAIR names no joined pair of serial ports";
    }
    const std::string names(pair);
    const std::size_t comma = names.find(',');
    ASSERT_NE(comma, std::string::npos) << names;
    const OpenPort program(names.substr(0, comma));
    const OpenPort device(names.substr(comma + 1));
    ASSERT_NE(program.handle(), INVALID_HANDLE_VALUE) << names;
    ASSERT_NE(device.handle(), INVALID_HANDLE_VALUE) << names;

    EXPECT_EQ(OsBytesWaiting(program.handle()), 0);
    // Seven bytes: 02, two digits, 03, 03, 00, FF. The digits are a separate literal because a hex
    // escape would swallow them, and the zero byte is added as a string of length one because a
    // literal would end there.
    const std::string frame =
        std::string("\x02") + "44" + "\x03\x03" + std::string(1, '\0') + "\xFF";
    ASSERT_TRUE(device.write(frame));
    EXPECT_EQ(countWhenSettled(program.handle(), 7), 7);
    EXPECT_EQ(program.read(3), frame.substr(0, 3));
    // Reading takes bytes off the count: 7 - 3 = 4.
    EXPECT_EQ(OsBytesWaiting(program.handle()), 4);
    // Asks for more than the four bytes left and relies on the port's timeouts to return at once.
    EXPECT_EQ(program.read(100), frame.substr(3));
    EXPECT_EQ(OsBytesWaiting(program.handle()), 0);
}

TEST(OsBytesWaiting, NothingToCountOnAHandleThatIsNoSerialPort) {
    EXPECT_EQ(OsBytesWaiting(nullptr), 0);
    EXPECT_EQ(OsBytesWaiting(INVALID_HANDLE_VALUE), 0);
    // An event is a valid handle but no serial port, so the count must be 0 here too.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(OsBytesWaiting(event), 0);
    CloseHandle(event);
}

} // namespace
} // namespace kestrova
