// The record of the session on the window: the session log and its menu item, the find bar
// over the terminal pane, and the pane's text saved to a file.
#include "app/about/version_info.h"
#include "app/mainwindow/find_bar.h"
#include "app/mainwindow/frm_main.h"
#include "app/mainwindow/session_log.h"
#include "app/mainwindow/session_log_command.h"
#include "app/mainwindow/terminal_text_file.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

#include <chrono>

namespace kestrova {

namespace {

constexpr const char* kTerminalTextFilter = "Text files (*.txt)|*.txt";
// The indicator's place: after the two panels, before NUM, CAPS and INS.
constexpr int kLogIndicatorIndex = 2;
constexpr int kIndicatorWidthTwips = 600;

} // namespace

void frmMain::buildRecord() {
    sessionLog_ = std::make_unique<SessionLog>(txtTerm_, prompts_);
    sessionLog_->watchLink(MsComm1_, link_);
    // A message box inside a receive pass would hold the pass (and the device's answers).
    sessionLog_->setReportGate([this] { return link_.receivePassDepth > 0; });
    sessionLog_->setHeaderSource([this] { return recordHeader(); });
    QAction* item = menuItem("mnuLogToFile");
    connect(sessionLog_.get(), &SessionLog::activeChanged, item, &QAction::setChecked);

    // Logging taken up from the last session would otherwise go unseen.
    logIndicator_ = new QLabel(QStringLiteral("LOG"), statusBar());
    logIndicator_->setObjectName(QStringLiteral("pnlLogging"));
    logIndicator_->setFrameShape(QFrame::Panel);
    logIndicator_->setFrameShadow(QFrame::Sunken);
    logIndicator_->setAlignment(Qt::AlignCenter);
    logIndicator_->setMinimumWidth(scale().toPixels(kIndicatorWidthTwips));
    statusBar()->insertPermanentWidget(kLogIndicatorIndex, logIndicator_);
    logIndicator_->hide();
    connect(sessionLog_.get(), &SessionLog::activeChanged, this,
            [this](bool active) { showLogging(active); });

    findBar_ = new FindBar(
        txtTerm_.widget(), [this] { txtTerm_.flush(); }, this);
}

void frmMain::showLogging(bool active) {
    logIndicator_->setVisible(active);
    logIndicator_->setToolTip(
        active ? QStringLiteral("Logging to ") + QString::fromStdString(sessionLog_->logPath()) +
                     QStringLiteral("\nWire trace in ") +
                     QString::fromStdString(sessionLog_->wirePath())
               : QString());
}

RecordHeader frmMain::recordHeader() const {
    const VersionInfo version = ProgramVersionInfo();
    RecordHeader header;
    header.program = version.title + " " + FormatVersion(version);
    header.port = MsComm1_.portName();
    header.portPath = devicePathOf_ ? devicePathOf_(MsComm1_.commPort()) : std::string();
    header.lineSettings = MsComm1_.settings();
    header.settingsFile = iniFileName_;
    return header;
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
