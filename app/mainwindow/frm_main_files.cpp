// Command-set files on the window: load, open, save, save as, new, and the questions
// that guard unsaved edits.
#include "app/mainwindow/frm_main.h"

#include "cmdsets/command_set_file.h"
#include "cmdsets/command_set_format.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>

namespace kestrova {

namespace {

constexpr const char* kCommandFileFilter = "Kestrova Terminal Command Files (*.txt)|*.txt";
constexpr const char* kAnyTextFile = "*.txt";

// A chosen name holding these capitals is taken as the operator backing out.
bool isRefusedName(const std::string& name) {
    return name.find("XXX") != std::string::npos;
}

bool fileExists(const std::string& path) {
    return QFileInfo::exists(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

std::string failureText(const char* what, const FileError& error) {
    return std::string("The command set file ") + error.path + " could not be " + what + ".\n" +
           error.reason;
}

} // namespace

bool frmMain::LoadFile(const std::string& path, bool report) {
    LoadResult loaded = ReadCommandSetFile(path);
    if (loaded.error) {
        if (report) {
            prompts_.message(failureText("read", *loaded.error), "", PromptButtons::Ok,
                             PromptIcon::Exclamation);
        }
        return false;
    }
    clearCommandList();
    for (std::size_t i = 0; i < loaded.entries.size(); ++i) {
        appendEntry(loaded.entries[i]);
        if (i < state_.sLookAhead.size()) {
            state_.sLookAhead[i] = loaded.entries[i];
        }
    }
    if (!loaded.entries.empty()) {
        selectEntry(0);
        LookUpCommand(loaded.entries.front());
    }
    state_.bUnsavedEdits = false;
    setCaption("Kestrova Tester (Loaded: " + path + ")");
    if (loaded.droppedLines > 0) {
        // Saving the shortened list over the file would lose these lines: say so now.
        prompts_.message("Only the first " + std::to_string(kMaxCommandSetEntries) +
                             " commands of " + path + " were loaded; " +
                             std::to_string(loaded.droppedLines) + " more lines were left out.",
                         "", PromptButtons::Ok, PromptIcon::Exclamation);
    }
    return true;
}

std::string frmMain::commandDialogFile() {
    return dialogFileName_.empty()
               ? (state_.LastFileOpened.empty() ? kAnyTextFile : state_.LastFileOpened)
               : dialogFileName_;
}

void frmMain::mnuOpen_Click() {
    if (!CheckForUnsavedData()) {
        return;
    }
    dialogFileName_ = commandDialogFile();
    const auto chosen =
        prompts_.openFileName({"Open", programFolder_, kCommandFileFilter, dialogFileName_});
    if (!chosen) {
        return;
    }
    dialogFileName_ = *chosen;
    if (isRefusedName(*chosen)) {
        return;
    }
    if (!LoadFile(*chosen)) {
        return;
    }
    state_.LastFileOpened = *chosen;
    ui_.cmbCommand->update();
}

SaveOutcome frmMain::mnuFileSave_Click(int index) {
    dialogFileName_ = state_.LastFileOpened.empty() ? kAnyTextFile : state_.LastFileOpened;
    const auto askName = [this]() -> std::optional<std::string> {
        auto chosen =
            prompts_.saveFileName({"Save As", programFolder_, kCommandFileFilter, dialogFileName_});
        if (chosen) {
            dialogFileName_ = *chosen;
        }
        return chosen;
    };
    std::string name = dialogFileName_;
    // Without a file of its own, Save needs a name like Save As: the pattern the dialog
    // is preset with is no file name.
    if (index == 1 || state_.LastFileOpened.empty()) {
        const auto chosen = askName();
        if (!chosen) {
            return SaveOutcome::Cancelled;
        }
        name = *chosen;
    }
    for (;;) {
        if (isRefusedName(name)) {
            return SaveOutcome::Cancelled;
        }
        if (!fileExists(name)) {
            break;
        }
        prompts_.beep();
        const PromptAnswer answer = prompts_.message(
            "File already exists!  Overwrite file " + name + "?", "Warning! File overwrite",
            PromptButtons::YesNoCancel, PromptIcon::Exclamation);
        if (answer == PromptAnswer::Yes) {
            break;
        }
        if (answer != PromptAnswer::No) {
            return SaveOutcome::Cancelled;
        }
        const auto chosen = askName();
        if (!chosen) {
            return SaveOutcome::Cancelled;
        }
        name = *chosen;
    }

    const std::vector<std::string> entries = commandEntries();
    if (const auto error = WriteCommandSetFile(name, entries)) {
        prompts_.message(failureText("written", *error), "", PromptButtons::Ok,
                         PromptIcon::Exclamation);
        return SaveOutcome::Failed;
    }
    state_.LastFileOpened = name;
    // Each entry is selected in turn as it is written, so the help lines (and the framing
    // mode they carry) end as the last entry leaves them.
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        selectEntry(i);
    }
    state_.bUnsavedEdits = false;
    setCaptionSaved();
    return SaveOutcome::Saved;
}

bool frmMain::CheckForUnsavedData() {
    if (state_.bCmdTableChanged) {
        const PromptAnswer answer = prompts_.message(
            "The command table was changed but not saved!  Do you wish to save it now?",
            "Warning!  Unsaved data", PromptButtons::YesNoCancel, PromptIcon::Question);
        if (answer == PromptAnswer::Yes) {
            // The caller replaces the list next: it may do so only once the edits are in a
            // file.
            if (mnuFileSave_Click(1) != SaveOutcome::Saved) {
                return false;
            }
        } else if (answer != PromptAnswer::No) {
            return false;
        }
    }
    state_.bCmdTableChanged = false;
    setCaptionSaved();
    return true;
}

void frmMain::mnuNew_Click() {
    const PromptAnswer answer =
        prompts_.message("Clear the current command set?", "New Command Set",
                         PromptButtons::YesNoCancel, PromptIcon::Question);
    if (answer != PromptAnswer::Yes) {
        return;
    }
    if (!CheckForUnsavedData()) {
        return;
    }
    clearCommandList();
    state_.sLookAhead.fill(std::string());
    setLabel(ui_.lblCmdDesc, "");
    setLabel(ui_.lblCmdFmt, "");
}

void frmMain::toolbarNew() {
    if (!CheckForUnsavedData()) {
        return;
    }
    clearCommandList();
    state_.sLookAhead.fill(std::string());
}

} // namespace kestrova
