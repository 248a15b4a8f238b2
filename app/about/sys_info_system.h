#pragma once

#include "app/about/sys_info.h"
#include "link/link_seams.h"

#include <string>
#include <vector>

// The real callbacks for StartSysInfo: the file system, QProcess, and this system's own
// system-information tools.
namespace kestrova {

// Names of system-information tools to look for on PATH when the registry names none, in
// order of preference. Each system has its own list (sys_info_tools_*.cpp).
std::vector<std::string> OtherSysInfoTools();

// File checks through QFileInfo, programs started detached, the other tools looked up on
// PATH; `showMessage` shows the OK-only message.
SysInfoHooks SystemSysInfoHooks(std::function<void(const std::string& text)> showMessage);

// The same, with the message shown through `prompts` (OK button, no icon, the program's
// title); `prompts` must outlive the hooks.
SysInfoHooks SystemSysInfoHooks(MessagePrompts& prompts);

} // namespace kestrova
