// The record of the session on the window: the session log and its menu item, the find bar
// over the terminal pane, and the pane's text saved to a file.
#include "app/mainwindow/find_bar.h"
#include "app/mainwindow/frm_main.h"
#include "app/mainwindow/session_log.h"
#include "app/mainwindow/session_log_command.h"
#include "app/mainwindow/terminal_text_file.h"

#include <QAction>
#include <QFileInfo>

#include <chrono>

namespace kestrova {

namespace {

constexpr const char* kTerminalTextFilter = "Text files (*.txt)|*.txt";

} // namespace

void frmMain::buildRecord() {
    sessionLog_ = std::make_unique<SessionLog>(txtTerm_, prompts_);
    sessionLog_->watchLink(MsComm1_, link_);
    // A message box inside a receive pass would hold the pass (and the device's answers).
    sessionLog_->setReportGate([this] { return link_.receivePassDepth > 0; });
    QAction* item = menuItem("mnuLogToFile");
    connect(sessionLog_.get(), &SessionLog::activeChanged, item, &QAction::setChecked);
    findBar_ = new FindBar(txtTerm_.widget(), [this] { txtTerm_.flush(); });
}

void frmMain::mnuLogToFile_Click() {
    const std::string folder = iniFileName_.empty() ? programFolder_ : FolderOf(iniFileName_);
    LogToFileCommand(*sessionLog_, prompts_, iniFileName_, folder);
    // The item follows the record, not the click (a cancelled dialog leaves it as it was).
    menuItem("mnuLogToFile")->setChecked(sessionLog_->active());
}

void frmMain::mnuSaveTerminalText_Click() {
    const std::string folder = iniFileName_.empty() ? programFolder_ : FolderOf(iniFileName_);
    const std::string proposed = "kestrova-terminal-" +
                                 FormatFileStamp(LocalTimeAt(std::chrono::system_clock::now())) +
                                 ".txt";
    const auto chosen = prompts_.saveFileName(
        {"Save Terminal Text As", folder, kTerminalTextFilter, JoinPath(folder, proposed)});
    if (!chosen || chosen->empty()) {
        return;
    }
    // Taken now: the pane may grow while a question is open.
    const std::string bytes = txtTerm_.text();
    if (QFileInfo::exists(QString::fromStdString(*chosen))) {
        const PromptAnswer answer = prompts_.message(
            *chosen + " already exists. Replace it with the terminal text?",
            "Save Terminal Text As", PromptButtons::YesNoCancel, PromptIcon::Exclamation);
        if (answer != PromptAnswer::Yes) {
            return;
        }
    }
    std::string error;
    if (!WriteTerminalText(*chosen, bytes, error)) {
        prompts_.message("The terminal text could not be saved to " + *chosen + ":\n" + error,
                         "Save Terminal Text As", PromptButtons::Ok, PromptIcon::Exclamation);
    }
}

} // namespace kestrova
