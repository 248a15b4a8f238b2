// Misc > Run Test Script..., Run Again and the recent scripts: a script runs against the open
// port while the window stays usable; the operator's sends wait until it has finished.
#include "app/mainwindow/frm_main.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include "app/mainwindow/recent_scripts.h"
#include "app/mainwindow/script_errors_text.h"
#include "app/mainwindow/script_paths.h"
#include "app/mainwindow/test_run_window.h"
#include "runner/script.h"

namespace kestrova {

namespace {

std::string recentItemName(std::size_t index) {
    return "mnuRecentScript" + std::to_string(index + 1);
}

} // namespace

void frmMain::buildTestRunMenu(QMenu* misc) {
    QAction* again = misc->addAction(QStringLiteral("Run &Again"));
    again->setObjectName(QStringLiteral("mnuRunAgain"));
    again->setShortcut(QKeySequence(Qt::Key_F5));
    // Also from the Test Run window, where the engineer is looking after a run.
    again->setShortcutContext(Qt::ApplicationShortcut);
    connect(again, &QAction::triggered, this, [this] { mnuRunAgain_Click(); });
    menuItems_.emplace("mnuRunAgain", again);
    misc->addSeparator();
    for (std::size_t i = 0; i < kRecentScriptCount; ++i) {
        QAction* entry = misc->addAction(QString());
        const std::string name = recentItemName(i);
        entry->setObjectName(QString::fromStdString(name));
        connect(entry, &QAction::triggered, this, [this, i] { mnuRecentScript_Click(i); });
        menuItems_.emplace(name, entry);
    }
    showRecentScripts();
}

void frmMain::showRecentScripts() {
    for (std::size_t i = 0; i < kRecentScriptCount; ++i) {
        QAction* entry = menuItem(recentItemName(i));
        if (entry == nullptr) {
            continue;
        }
        const bool used = i < recentScripts_.size();
        entry->setVisible(used);
        entry->setText(used ? QString::fromStdString(RecentScriptCaption(i, recentScripts_[i]))
                            : QString());
    }
    if (QAction* again = menuItem("mnuRunAgain")) {
        again->setEnabled(!recentScripts_.empty());
    }
}

// A run going (or still taking a stopped step's late answer) is brought to the front instead
// of starting another.
bool frmMain::showRunningTestRun() {
    if (testRun_ == nullptr || !testRun_->isRunning()) {
        return false;
    }
    testRun_->show();
    testRun_->raise();
    return true;
}

void frmMain::mnuRunScript_Click() {
    if (showRunningTestRun()) {
        return;
    }
    FileDialogRequest request;
    request.title = "Run Test Script";
    request.folder = programFolder_;
    if (!recentScripts_.empty()) {
        const std::string folder = ScriptFolder(recentScripts_.front());
        if (!folder.empty() && QDir(QString::fromStdString(folder)).exists()) {
            request.folder = folder;
        }
    }
    request.filter = "Test scripts and command sets (*.txt)|*.txt|All files (*.*)|*.*";
    const std::optional<std::string> path = prompts_.openFileName(request);
    if (!path) {
        return;
    }
    runTestScript(*path);
}

void frmMain::mnuRunAgain_Click() {
    mnuRecentScript_Click(0);
}

void frmMain::mnuRecentScript_Click(std::size_t index) {
    if (showRunningTestRun()) {
        return;
    }
    if (index >= recentScripts_.size()) {
        prompts_.beep();
        return;
    }
    // A copy: the run puts the path to the front of the list it comes from.
    const std::string path = recentScripts_[index];
    runTestScript(path);
}

bool frmMain::runTestScript(const std::string& path) {
    const QFileInfo file(QString::fromStdString(path));
    if (file.isFile()) {
        recentScripts_ = WithRecentScript(
            recentScripts_, QDir::toNativeSeparators(file.absoluteFilePath()).toStdString());
        showRecentScripts();
    }
    const ScriptParse parsed =
        ReadScriptFile(path, ScriptStart{state_.HeaderMode, state_.bUdvMode});
    if (!parsed.script) {
        prompts_.message(ScriptErrorsMessage("The test script cannot run:", parsed.errors), "",
                         PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    if (testRun_ == nullptr) {
        testRun_ = new TestRunWindow(
            MsComm1_, prompts_, txtTerm_, pump_, [this](bool going) { setTestRunGoing(going); },
            this);
        testRun_->setPortBusy([this] { return ExchangeUnderWay(link_); });
    }
    return testRun_->run(*parsed.script);
}

void frmMain::setTestRunGoing(bool going) {
    testRunGoing_ = going;
    for (QPushButton* button : {ui_.btnSend, ui_.btnSendNext, ui_.btnReadCommand}) {
        if (button != nullptr) {
            button->setEnabled(!going);
        }
    }
    // Another port under a running script would only fail its steps.
    if (QAction* comms = menuItem("mnuComms")) {
        comms->setEnabled(!going);
    }
}

bool frmMain::sendBlockedByTestRun() {
    if (!testRunGoing_) {
        return false;
    }
    prompts_.beep();
    return true;
}

} // namespace kestrova
