#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrova {

inline constexpr std::size_t kLookAheadSize = 1001;
inline constexpr std::size_t kPortListSize = 33;

// The main window's working state. The window owns one instance; every subsystem gets it
// by reference. Everything starts at zero, false or empty.
struct WindowState {
    std::uint8_t HeaderMode = 0; // 0 STX/ETX, 1 SI/SO, 2 none
    std::uint8_t ViewMode = 0;   // 0 names, 1 hex for control characters, 2 all hex
    std::uint8_t ClearMode = 0;  // 1 = empty the pane before each command
    bool bLoading = false;
    bool bTimerTick = false;
    bool bUdvMode = false;

    // Link state, shared by the send cycle and the receive handler.
    std::string sResponse;
    bool bResponseReady = false;
    bool bAckRcvd = false;
    bool bNakRcvd = false;
    bool bResponseValid = false;
    std::string sRxBuffer; // one char per received byte

    // Editor state.
    bool bLookAheadPending = false;
    std::int16_t iFocusListIndex = 0;
    bool bCmdTableChanged = false;
    bool bUnsavedEdits = false;
    std::string sInsChar;
    std::array<std::string, kLookAheadSize> sLookAhead{};

    std::string LastFileOpened;
};

// Program-wide port list: entries from index 0 without gaps, empty text = free slot.
struct PortList {
    std::array<std::string, kPortListSize> sPortList{};
    std::int16_t iPortIndex = 0;
    std::int16_t iPortNumber = 0;
};

} // namespace kestrova
