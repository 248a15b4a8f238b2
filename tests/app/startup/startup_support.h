#pragma once

#include "app/mainwindow/frm_main.h"
#include "app/mainwindow/prompts.h"
#include "app/startup/startup_program.h"
#include "sim/sim_serial_component.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// What the start-up tests share: answers to the program's questions, a clock that moves only
// when the program sleeps, and settings files in a folder of their own.
namespace kestrova::startuptest {

// A question nobody scripted fails the test and is answered Cancel; OK boxes need no script.
class ScriptedPrompts : public Prompts {
public:
    std::deque<PromptAnswer> answers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::vector<std::string> asked;

    PromptAnswer message(const std::string& text, const std::string&, PromptButtons buttons,
                         PromptIcon) override {
        asked.push_back(text);
        if (answers.empty()) {
            if (buttons != PromptButtons::Ok) {
                ADD_FAILURE() << "unexpected question: " << text;
            }
            return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
        }
        const PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void beep() override {}
    std::optional<std::string> openFileName(const FileDialogRequest&) override {
        ADD_FAILURE() << "unexpected open dialog";
        return std::nullopt;
    }
    std::optional<std::string> saveFileName(const FileDialogRequest&) override {
        if (saveAnswers.empty()) {
            ADD_FAILURE() << "unexpected save dialog";
            return std::nullopt;
        }
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    std::optional<FontSpec> chooseFont(const FontSpec&) override {
        ADD_FAILURE() << "unexpected font dialog";
        return std::nullopt;
    }
};

// Qt's events, the simulated device's deliveries and the test's own operator, on a clock
// that moves only when the program sleeps: the openers' waits cost no real time.
class VirtualPump : public EventPump {
public:
    double seconds = 1000.0;
    SimSerialComponent* device = nullptr;
    std::function<void()> onEvents;

    void processEvents() override {
        QCoreApplication::processEvents();
        if (device != nullptr) {
            device->pollEvents();
        }
        if (onEvents) {
            onEvents();
        }
    }
    void sleepMs(int ms) override { seconds += ms / 1000.0; }
    double now() const override { return seconds; }
    SimSerialComponent::Clock clock() {
        return [this] { return seconds; };
    }
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class TempFolder {
public:
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

private:
    QTemporaryDir dir_;
};

// The program as `main` builds it, on a settings file in a folder of the test's own, with
// the simulated PIN-pad on the scripted clock.
struct ProgramRig {
    explicit ProgramRig(const std::string& iniFileName)
        : program(iniFileName, prompts, pump, pump.clock()) {
        pump.device = &program.simulator();
        program.window().setProgramFolder(iniFileName + ".folder");
    }
    frmMain& window() { return program.window(); }
    WindowState& state() { return program.window().state(); }
    std::string pane() { return program.window().terminal().text(); }

    ScriptedPrompts prompts;
    VirtualPump pump;
    StartupProgram program;
};

} // namespace kestrova::startuptest
