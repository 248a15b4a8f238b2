#pragma once

#include <string>

namespace kestrova {

class frmMain;

// The part of the main window's load sequence that needs neither the port list nor a port:
// placement restored, window shown, settings loaded and shown on the toolbar and the check
// box, the serial component given its port number and line settings (not opened), the
// command box enabled, the last command set loaded, the pane emptied. A step that fails is
// skipped silently.
void StartMainWindow(frmMain& window, const std::string& iniFileName);

} // namespace kestrova
