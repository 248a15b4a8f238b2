#pragma once

#include "state/settings_io.h"
#include "link/link_seams.h"

#include <optional>
#include <string>

// Every question the main window asks the operator goes through this interface: message
// boxes and the beep (from MessagePrompts), the file dialogs and the font dialog. The
// widget implementation shows the real dialogs; tests answer from a script.
namespace kestrova {

struct FileDialogRequest {
    std::string title;
    std::string folder;   // where the dialog starts when fileName names no folder
    std::string filter;   // "Description (*.ext)|*.ext"
    std::string fileName; // preset name: a path, a bare name, or a pattern such as "*.txt"
};

class Prompts : public MessagePrompts {
public:
    // The chosen path (UTF-8), or nothing when the operator cancelled. The open dialog
    // accepts the name of a file that does not exist; the save dialog does not ask about
    // overwriting (the program asks itself).
    virtual std::optional<std::string> openFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> saveFileName(const FileDialogRequest& request) = 0;
    // The font dialog preset with `current`; nothing on cancel.
    virtual std::optional<FontSpec> chooseFont(const FontSpec& current) = 0;
};

} // namespace kestrova
