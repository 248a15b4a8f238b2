#pragma once

#include "ports/registry.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Starting the system-information tool from the About window. The choice of program is made
// here from the registry and a few callbacks, so every path can be tested without starting
// anything; sys_info_system.h supplies the real callbacks.
namespace kestrova {

inline constexpr const char* kSysInfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
inline constexpr const char* kSysInfoValue = "PATH";
inline constexpr const char* kSysInfoLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
inline constexpr const char* kSysInfoLocationValue = "MSINFO";
inline constexpr const char* kSysInfoProgramName = "\\MSINFO32.EXE";
inline constexpr const char* kSysInfoUnavailable = "System Information Is Unavailable At This Time";

// The largest value GetKeyValue reads, terminating zero included; a longer one is not read.
inline constexpr std::size_t kKeyValueBufferSize = 1024;

struct SysInfoHooks {
    std::function<bool(const std::string& path)> fileExists;
    // Starts the program in a normal window; false when it could not be started.
    std::function<bool(const std::string& program)> startProgram;
    // A system-information tool of this system for when the registry names none, if any.
    std::function<std::optional<std::string>()> findOtherTool;
    // An OK-only message box.
    std::function<void(const std::string& text)> showMessage;
};

// The text of a string value (type 1) under `root`, with its terminating zero dropped.
// Nothing when the key or value is missing, the value is of another type, empty, or longer
// than kKeyValueBufferSize. The registry is only read, never opened for writing.
std::optional<std::string> GetKeyValue(const Registry& registry, RegRoot root,
                                       std::string_view keyPath, std::string_view valueName);

// What StartSysInfo did: the program it started, or nothing when it showed the message.
using SysInfoStarted = std::optional<std::string>;

// The registered tool's PATH; else the MSINFO folder followed by "\MSINFO32.EXE" when that file
// exists; else the system's other tool; else, or when starting fails, the message
// "System Information Is Unavailable At This Time". A missing callback counts as a failure.
SysInfoStarted StartSysInfo(const Registry& registry, const SysInfoHooks& hooks);

} // namespace kestrova
