#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Raw reading and writing of a device through the Windows device namespace ("\\.\" + name),
// which the USB device's driver offers for its private requests. Other systems have no such
// namespace: there every open fails.
namespace kestrova {

inline constexpr std::string_view kDeviceNamespacePrefix = "\\\\.\\";
// What the caller reports when open() gives nothing.
inline constexpr std::string_view kDeviceOpenFailedText = "Unable to open the device";
// Longest wait for one write or read; a driver that never answers must not hang the program.
inline constexpr unsigned kDeviceIoTimeoutMs = 3000;

// An open device; destroying it closes the device.
class DeviceHandle {
public:
    virtual ~DeviceHandle() = default;
    // True when every byte was written within the time limit.
    virtual bool write(std::string_view bytes) = 0;
    // The bytes of one read, at most maxBytes (possibly none); nothing on failure or time-out.
    virtual std::optional<std::string> read(std::size_t maxBytes) = 0;
};

class DeviceNamespace {
public:
    virtual ~DeviceNamespace() = default;
    // Opens a device path such as "\\.\USB Reader" for reading and writing; nullptr when it
    // cannot be opened.
    virtual std::unique_ptr<DeviceHandle> open(const std::string& devicePath) = 0;
};

// The system's device namespace on Windows; elsewhere one in which every open fails.
std::unique_ptr<DeviceNamespace> makeSystemDeviceNamespace();

} // namespace kestrova
