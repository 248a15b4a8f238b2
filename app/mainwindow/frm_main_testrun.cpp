// Misc > Run Test Script...: a script runs against the open port while the window stays
// usable; the operator's sends wait until it has finished.
#include "app/mainwindow/frm_main.h"

#include <QAction>
#include <QPushButton>

#include "app/mainwindow/test_run_window.h"
#include "runner/script.h"

namespace kestrova {

namespace {

// A script with many mistakes is shown with its first few; the operator fixes those first.
constexpr std::size_t kShownScriptErrors = 10;

} // namespace

void frmMain::mnuRunScript_Click() {
    if (testRun_ != nullptr && testRun_->isRunning()) {
        testRun_->show();
        testRun_->raise();
        return;
    }
    FileDialogRequest request;
    request.title = "Run Test Script";
    request.folder = programFolder_;
    request.filter = "Test scripts and command sets (*.txt)|*.txt|All files (*.*)|*.*";
    const std::optional<std::string> path = prompts_.openFileName(request);
    if (!path) {
        return;
    }
    runTestScript(*path);
}

bool frmMain::runTestScript(const std::string& path) {
    const ScriptParse parsed =
        ReadScriptFile(path, ScriptStart{state_.HeaderMode, state_.bUdvMode});
    if (!parsed.script) {
        std::string text = "The test script cannot run:";
        for (std::size_t i = 0; i < parsed.errors.size() && i < kShownScriptErrors; ++i) {
            text += "\r" + parsed.errors[i].text();
        }
        if (parsed.errors.size() > kShownScriptErrors) {
            text += "\r(" + std::to_string(parsed.errors.size() - kShownScriptErrors) + " more)";
        }
        prompts_.message(text, "", PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    if (testRun_ == nullptr) {
        testRun_ = new TestRunWindow(
            MsComm1_, prompts_, txtTerm_, [this](bool going) { setTestRunGoing(going); }, this);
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
