#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mainwindow/prompts.h"
#include "link/link_seams.h"
#include "link/serial_component.h"
#include "runner/script.h"
#include "verdict/step_result.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// The window's face of test runs: a script is run against the open port while the window
// stays usable. A small non-modal window shows the progress (step k of N, elapsed), the
// failures so far and a Stop button; each verdict goes into the terminal pane as it comes,
// each failure's details into the window as it comes; at the end a large PASS or FAIL, and the
// report offered as JUnit XML.
namespace kestrova {

class LateAnswerDrain;
class OperatorQuestion;
class ScriptRun;

class TestRunWindow : public QDialog {
    Q_OBJECT

public:
    // `runningChanged` is told true when a run starts and false when it has finished and the
    // port is the window's again (the main window blocks its sends in between). `clock` times
    // the wait for late answers after a stop.
    TestRunWindow(SerialComponent& comm, Prompts& prompts, TerminalSink& pane,
                  const EventPump& clock, std::function<void(bool)> runningChanged,
                  QWidget* parent = nullptr);
    ~TestRunWindow() override;

    // Runs a parsed script; false (with the reason told to the operator) when the port is not
    // open or a run is going already. While `portBusy` (see setPortBusy) says so, the run
    // waits (shown as waiting, Stop drops it) and starts when the port is free.
    bool run(Script script);
    // Whether an exchange of the main window has the port right now.
    void setPortBusy(std::function<bool()> portBusy) { portBusy_ = std::move(portBusy); }
    void stop();
    // True from run() until the port is the window's again (a stopped run keeps it while
    // late answers are taken).
    bool isRunning() const;

    // What the last run reported, for the JUnit file.
    const std::vector<StepResult>& results() const { return results_; }
    // Writes the last run's report; asks for the file (offered beside the script, named after
    // it) unless `path` is given. False when nothing was written.
    bool saveReport(const std::string& path = {});

    QProgressBar* progressBar() const { return progress_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* verdictLabel() const { return verdict_; }
    QLabel* failureCountLabel() const { return failureCount_; }
    QPushButton* stopButton() const { return stopButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    // The script's operator checks (";@prompt"), asked with Pass and Fail buttons.
    OperatorQuestion* operatorQuestion() const { return question_; }
    // The failed steps' details (and what came late after a stop), wrapped to the width.
    QPlainTextEdit* failureDetails() const { return details_; }

private:
    bool start(Script script);
    void onStep(const StepResult& result);
    void onFinished(const RunSummary& summary);
    void showProgress();
    void showFailureCount();
    void addDetails(const std::string& text);
    void startDrain();
    void onDrainEvent();
    void pumpDrain();
    void endDrain();
    void setRunning(bool running);

    SerialComponent& comm_;
    Prompts& prompts_;
    TerminalSink& pane_;
    const EventPump& clock_;
    std::function<void(bool)> runningChanged_;
    std::function<bool()> portBusy_;
    // A run asked for while the port was busy, waiting to start.
    std::optional<Script> pending_;
    std::unique_ptr<ScriptRun> run_;
    std::vector<StepResult> results_;
    RunSummary summary_;
    std::string scriptPath_;
    std::string suiteName_;
    std::uint64_t failedSoFar_ = 0;

    // After a stop: the late answers' drain and the handler it borrowed the port from.
    std::unique_ptr<LateAnswerDrain> drain_;
    std::function<void()> savedHandler_;
    int savedThreshold_ = 0;
    bool lateHeaderShown_ = false;

    QLabel* verdict_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* failureCount_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    OperatorQuestion* question_ = nullptr;
    QTimer* elapsedTimer_ = nullptr;
    QTimer* drainTimer_ = nullptr;
    QTimer* exchangeTimer_ = nullptr;
};

// "Step 3 of 10, 1.2 s"
std::string TestRunProgressText(std::uint64_t done, std::uint64_t total, double elapsedMs);
// "PASS" when every step passed and the run was not cut short, else "FAIL".
std::string RunVerdictText(const RunSummary& summary);
// "Failures: 2"
std::string FailureCountText(std::uint64_t failed);
// A failed step for the window: its step line without expected and got, then "expected" and
// "got" each on a line of its own (those it has), lines ending in LF.
std::string FailureDetailText(const StepResult& result);
// The result as the window shows it: the script named by its base name.
StepResult WithScriptBaseName(StepResult result);

} // namespace kestrova
