// The Windows device namespace. The device is opened for overlapped I/O so that every write and
// read can be given up after kDeviceIoTimeoutMs instead of blocking the user-interface thread.
#include <windows.h>

#include <limits>

#include "ports/device_namespace.h"
#include "ports/utf16.h"

namespace kestrova {

namespace {

// Owns one handle opened for overlapped I/O. Write and read both go through transfer(), which
// returns only once its request has finished or been cancelled, so no request outlives the call
// that started it.
class Win32DeviceHandle : public DeviceHandle {
public:
    explicit Win32DeviceHandle(HANDLE handle) : handle_(handle) {}
    ~Win32DeviceHandle() override { CloseHandle(handle_); }
    // A copy would close the same handle a second time.
    Win32DeviceHandle(const Win32DeviceHandle&) = delete;
    Win32DeviceHandle& operator=(const Win32DeviceHandle&) = delete;

    bool write(std::string_view bytes) override {
        // The API counts bytes in a DWORD, so an oversized write is refused before the cast could
        // shorten it; read() lowers its size to the same limit instead.
        if (bytes.size() > kMaxTransfer) {
            return false;
        }
        std::string copy(bytes);
        DWORD done = 0;
        // A write the driver took only in part counts as failed.
        return transfer(true, copy.data(), static_cast<DWORD>(copy.size()), done) &&
               done == copy.size();
    }

    std::optional<std::string> read(std::size_t maxBytes) override {
        std::string buffer(maxBytes < kMaxTransfer ? maxBytes : kMaxTransfer, '\0');
        DWORD done = 0;
        if (!transfer(false, buffer.data(), static_cast<DWORD>(buffer.size()), done)) {
            return std::nullopt;
        }
        // Cut to what arrived: asking for 64 bytes and getting 10 returns 10. A read of no bytes
        // gives an empty string, which differs from the nullopt of a failure.
        buffer.resize(done <= buffer.size() ? done : buffer.size());
        return buffer;
    }

private:
    static constexpr std::size_t kMaxTransfer = std::numeric_limits<DWORD>::max() / 2;

    bool transfer(bool writing, char* data, DWORD size, DWORD& done) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (overlapped.hEvent == nullptr) {
            return false;
        }
        const BOOL started = writing ? WriteFile(handle_, data, size, nullptr, &overlapped)
                                     : ReadFile(handle_, data, size, nullptr, &overlapped);
        bool ok = false;
        // A request that finishes at once also signals the event, so both outcomes share the wait
        // below. Any other error means nothing was started.
        if (started || GetLastError() == ERROR_IO_PENDING) {
            if (WaitForSingleObject(overlapped.hEvent, kDeviceIoTimeoutMs) == WAIT_OBJECT_0) {
                ok = GetOverlappedResult(handle_, &overlapped, &done, FALSE) != 0;
            } else {
                // The buffer and the OVERLAPPED must outlive the request: cancel and wait for it.
                CancelIo(handle_);
                // TRUE blocks until the cancelled request has really ended. ok stays false even if
                // it completed in the meantime.
                GetOverlappedResult(handle_, &overlapped, &done, TRUE);
            }
        }
        CloseHandle(overlapped.hEvent);
        return ok;
    }

    HANDLE handle_;
};

class Win32DeviceNamespace : public DeviceNamespace {
public:
    std::unique_ptr<DeviceHandle> open(const std::string& devicePath) override {
        // The path holds a description from the registry, UTF-8 like every text there.
        const std::u16string units = utf8ToUtf16(devicePath);
        // wchar_t has 16 bits on Windows, so the UTF-16 units carry over one to one.
        const std::wstring path(units.begin(), units.end());
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return nullptr;
        }
        return std::make_unique<Win32DeviceHandle>(handle);
    }
};

} // namespace

std::unique_ptr<DeviceNamespace> makeSystemDeviceNamespace() {
    return std::make_unique<Win32DeviceNamespace>();
}

} // namespace kestrova
