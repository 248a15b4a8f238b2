#pragma once

#include <array>
#include <string_view>

#include "link/link_context.h"

// Opening an ordinary serial port: the fixed open-time configuration, the dock check by CTS
// and the probe of the device with the commands 72 and 44.
namespace kestrova {

// The component's further options and the values every open of an ordinary port gives them.
// They carry no behaviour in this program; the other openers write some of them back to these
// values.
struct PortOption {
    std::string_view name;
    int value;
};
inline constexpr PortOption kOptHandshake{"Handshake", 0};
inline constexpr PortOption kOptInputLength{"InputLength", 0};
inline constexpr PortOption kOptDiscardNulls{"DiscardNulls", 0};
inline constexpr PortOption kOptDtrEnable{"DtrEnable", 1};
inline constexpr PortOption kOptRtsEnable{"RtsEnable", 1};
inline constexpr PortOption kOptInputBufferSize{"InputBufferSize", 4096};
inline constexpr PortOption kOptOutputBufferSize{"OutputBufferSize", 2048};
inline constexpr std::array<PortOption, 7> kOpenTimeOptions{
    kOptHandshake, kOptInputLength,     kOptDiscardNulls,     kOptDtrEnable,
    kOptRtsEnable, kOptInputBufferSize, kOptOutputBufferSize,
};

void WritePortOption(SerialComponent& port, const PortOption& option);

// Test commands sent after the dock check, in this order; the verdict is read from the
// answer to the last one.
inline constexpr std::string_view kDockTestCommand = "72";
inline constexpr std::string_view kVersionTestCommand = "44";
// The answer to 44 must be a frame of at least this many characters.
inline constexpr std::size_t kMinVersionAnswerLength = 16;

// True when the response holds STX followed by "44", is long enough and passed its check.
bool DeviceAnswered(const WindowState& state);

// Opens the port set on the serial component and tests the device behind it, reporting every
// step in the terminal pane. True only when the port opened, CTS showed the device docked and
// it answered the test. The port stays open whenever the open itself succeeded.
bool OpenTheComPort(LinkContext& link);

} // namespace kestrova
