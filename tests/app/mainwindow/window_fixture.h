#pragma once

#include "app/mainwindow/frm_main.h"
#include "app/mainwindow/prompts.h"
#include "sim/sim_serial_component.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::testing {

struct MessageCall {
    std::string text;
    std::string title;
    PromptButtons buttons;
    PromptIcon icon;
};

// Answers every prompt from a script and records what was asked. A question the script
// did not expect fails the test and is answered Cancel; plain OK boxes need no script.
class ScriptedPrompts : public Prompts {
public:
    std::deque<PromptAnswer> answers;
    std::vector<MessageCall> messages;
    int beeps = 0;
    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
    std::deque<std::optional<FontSpec>> fontAnswers;
    std::vector<FontSpec> fontRequests;

    PromptAnswer message(const std::string& text, const std::string& title, PromptButtons buttons,
                         PromptIcon icon) override {
        messages.push_back({text, title, buttons, icon});
        if (answers.empty()) {
            if (buttons == PromptButtons::Ok) {
                return PromptAnswer::Ok;
            }
            ADD_FAILURE() << "unexpected question: " << text;
            return PromptAnswer::Cancel;
        }
        const PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void beep() override { ++beeps; }
    std::optional<std::string> openFileName(const FileDialogRequest& request) override {
        openRequests.push_back(request);
        return next(openAnswers, "open dialog");
    }
    std::optional<std::string> saveFileName(const FileDialogRequest& request) override {
        saveRequests.push_back(request);
        return next(saveAnswers, "save dialog");
    }
    std::optional<FontSpec> chooseFont(const FontSpec& current) override {
        fontRequests.push_back(current);
        if (fontAnswers.empty()) {
            ADD_FAILURE() << "unexpected font dialog";
            return std::nullopt;
        }
        auto answer = fontAnswers.front();
        fontAnswers.pop_front();
        return answer;
    }

    bool asked(const std::string& text) const {
        for (const MessageCall& m : messages) {
            if (m.text == text) {
                return true;
            }
        }
        return false;
    }

private:
    static std::optional<std::string> next(std::deque<std::optional<std::string>>& queue,
                                           const char* what) {
        if (queue.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return std::nullopt;
        }
        auto answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

// Time that moves only when the program sleeps or a test says so; events are Qt's own
// plus the simulated device's deliveries, so a receive pass costs no real time.
class FakePump : public EventPump {
public:
    double seconds = 1000.0;
    SimSerialComponent* device = nullptr;

    void processEvents() override {
        QCoreApplication::processEvents();
        if (device != nullptr) {
            device->pollEvents();
        }
    }
    void sleepMs(int ms) override { seconds += ms / 1000.0; }
    double now() const override { return seconds; }
};

// A main window on a simulated PIN-pad (port closed unless a test opens it).
class WindowTest : public ::testing::Test {
protected:
    WindowTest()
        : device_(PinPadSettings{}, [this] { return pump_.seconds; }),
          window_(std::make_unique<frmMain>(device_, prompts_, pump_)) {
        pump_.device = &device_;
        window_->controls().cmbCommand->setEnabled(true);
    }

    frmMain& window() { return *window_; }
    WindowState& state() { return window_->state(); }
    QComboBox* box() { return window_->controls().cmbCommand; }
    std::string caption() const { return window_->windowTitle().toStdString(); }
    std::string label(QLabel* l) const { return l->text().toLatin1().toStdString(); }

    // Shows the window as the active one, so focus changes take effect.
    void showActive() {
        window_->show();
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    // Lets simulated time pass with events running, until the pane shows `text`.
    bool waitFor(const std::string& text, double seconds = 5.0) {
        const double end = pump_.seconds + seconds;
        while (pump_.seconds < end) {
            if (window_->terminal().text().find(text) != std::string::npos) {
                return true;
            }
            pump_.sleepMs(20);
            pump_.processEvents();
        }
        return window_->terminal().text().find(text) != std::string::npos;
    }

    // Puts entries into the list as a file would, without a file.
    void fillList(const std::vector<std::string>& entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            window_->appendEntry(entries[i]);
            state().sLookAhead[i] = entries[i];
        }
    }

    ScriptedPrompts prompts_;
    FakePump pump_;
    SimSerialComponent device_;
    std::unique_ptr<frmMain> window_;
};

} // namespace kestrova::testing
