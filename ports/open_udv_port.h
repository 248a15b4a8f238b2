#pragma once

#include <cstddef>
#include <string_view>

#include "ports/open_port_context.h"

// Opening the USB device's virtual serial port (the UDV port): finding its COM number, if need
// be from the driver, opening it in the line dialect and checking that the device identifies
// itself.
namespace kestrova {

inline constexpr std::string_view kUdvVersionCommand = "/ver";
inline constexpr std::string_view kUdvDevVersionCommand = "/get dev_version";
inline constexpr std::string_view kUdvPortNameRequest = "/get port_name";
// An identification answer shorter than this counts as none.
inline constexpr std::size_t kMinUdvAnswerLength = 22;
// The driver's answer to the port-name request is read into a buffer of this size.
inline constexpr std::size_t kDriverAnswerBufferSize = 2000;

// A key release the window never saw (it went to another window) would leave the wait for
// Alt, O and Enter running forever; after this long it gives up waiting and goes on.
inline constexpr double kKeyReleaseWaitLimitSeconds = 10.0;
// The wait for an identification answer ends with the main window's next timer tick; should
// the timer not tick, it ends after this long all the same.
inline constexpr double kAnswerWaitBackstopSeconds = 2.0;

// Errors caught while the entry is read. The numbers and texts are this program's own.
struct UdvError {
    int number;
    std::string_view description;
};
inline constexpr UdvError kErrIndexOutsideList{9, "Subscript out of range"};
inline constexpr UdvError kErrPortNumberTooLarge{6, "Overflow"};

// Opens the UDV port of the selected entry sPortList(iPortIndex). Sets bUdvMode first and
// leaves it set whatever happens. True when the port is open and the device answered both
// identification commands.
bool Open_UDV_Port(PortOpenContext& context);

} // namespace kestrova
