// The device namespace against a named pipe: the test holds the server end and plays the
// driver, the code under test opens "\\.\pipe\..." as it would open "\\.\USB Reader".
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "ports/device_namespace.h"
#include "ports/utf16.h"

namespace kestrova {
namespace {

// The driver's end of the pipe; closed at the end of the test.
class PipeServer {
public:
    explicit PipeServer(const std::string& name)
        : path_(std::string(kDeviceNamespacePrefix) + "pipe\\" + name) {
        const std::u16string units = utf8ToUtf16(path_);
        const std::wstring wide(units.begin(), units.end());
        handle_ = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                   0, nullptr);
    }
    ~PipeServer() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
    const std::string& path() const { return path_; }

    // After the client has opened its end.
    bool connected() {
        return ConnectNamedPipe(handle_, nullptr) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;
    }
    std::string read() {
        std::string buffer(4096, '\0');
        DWORD done = 0;
        if (!ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &done, nullptr)) {
            return {};
        }
        buffer.resize(done);
        return buffer;
    }
    bool write(const std::string& bytes) {
        DWORD done = 0;
        return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) !=
                   0 &&
               done == bytes.size();
    }

private:
    std::string path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::string uniqueName(const std::string& stem) {
    return stem + " " + std::to_string(GetCurrentProcessId());
}

TEST(DeviceNamespace, ThePortNameRequestGoesThroughAndTheAnswerComesBack) {
    // A name outside the ASCII range reaches the system whole.
    PipeServer driver(uniqueName("Kestrova Leseger\xC3\xA4t"));
    ASSERT_TRUE(driver.ok());
    const auto devices = makeSystemDeviceNamespace();
    const auto device = devices->open(driver.path());
    ASSERT_NE(device, nullptr) << driver.path();
    ASSERT_TRUE(driver.connected());

    ASSERT_TRUE(device->write("/get port_name\n"));
    EXPECT_EQ(driver.read(), "/get port_name\n");
    const std::string answer = std::string("port_name=COM12") + '\0' + "\xFF";
    ASSERT_TRUE(driver.write(answer));
    EXPECT_EQ(device->read(2000), answer);

    // A read is cut to the size asked for; the rest waits for the next read.
    ASSERT_TRUE(driver.write("0123456789"));
    EXPECT_EQ(device->read(4), "0123");
    EXPECT_EQ(device->read(2000), "456789");
}

TEST(DeviceNamespace, AReadThatGetsNoAnswerGivesUpAndTheDeviceStaysUsable) {
    PipeServer driver(uniqueName("Kestrova silent"));
    ASSERT_TRUE(driver.ok());
    const auto device = makeSystemDeviceNamespace()->open(driver.path());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(driver.connected());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device->read(2000), std::nullopt);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kDeviceIoTimeoutMs - 100));
    EXPECT_LT(waited, std::chrono::milliseconds(kDeviceIoTimeoutMs + 5000));

    // The given-up read took nothing with it.
    ASSERT_TRUE(driver.write("late"));
    EXPECT_EQ(device->read(2000), "late");
}

TEST(DeviceNamespace, AMissingOrClosedDeviceFails) {
    const auto devices = makeSystemDeviceNamespace();
    EXPECT_EQ(devices->open(std::string(kDeviceNamespacePrefix) + uniqueName("Kestrova absent")),
              nullptr);
    EXPECT_EQ(devices->open(std::string(kDeviceNamespacePrefix) + "pipe\\" +
                            uniqueName("Kestrova absent")),
              nullptr);

    auto driver = std::make_unique<PipeServer>(uniqueName("Kestrova closing"));
    const auto device = devices->open(driver->path());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(driver->connected());
    driver.reset();
    EXPECT_FALSE(device->write("/ver\n"));
    EXPECT_EQ(device->read(2000), std::nullopt);
}

} // namespace
} // namespace kestrova
