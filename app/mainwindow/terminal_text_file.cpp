#include "app/mainwindow/terminal_text_file.h"

#include "platform/proven_file.h"

namespace kestrova {

bool WriteTerminalText(const std::string& path, std::string_view bytes, std::string& error) {
    // The caller names the file itself; only the reason is handed back.
    SystemFileCalls calls;
    if (const auto failed = WriteFileProvenWith(calls, path, bytes)) {
        error = failed->reason;
        return false;
    }
    return true;
}

} // namespace kestrova
