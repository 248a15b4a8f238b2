#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow/prompts.h"
#include "link/link_seams.h"
#include "link/serial_component.h"
#include "runner/script.h"
#include "runner/step_result.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

// The window's face of test runs: a script is run against the open port while the window
// stays usable. A small non-modal window shows the progress (step k of N, elapsed) and a Stop
// button; each verdict goes into the terminal pane as it comes; at the end the window lists
// the failed steps and offers the report as JUnit XML.
namespace kestrova {

class ScriptRun;

class TestRunWindow : public QDialog {
    Q_OBJECT

public:
    // `runningChanged` is told true when a run starts and false when it has finished (the
    // main window blocks its sends in between).
    TestRunWindow(SerialComponent& comm, Prompts& prompts, TerminalSink& pane,
                  std::function<void(bool)> runningChanged, QWidget* parent = nullptr);
    ~TestRunWindow() override;

    // Runs a parsed script; false (with the reason told to the operator) when the port is not
    // open or a run is going already.
    bool run(Script script);
    void stop();
    bool isRunning() const;

    // What the last run reported, for the JUnit file.
    const std::vector<StepResult>& results() const { return results_; }
    // Writes the last run's report; asks for the file unless `path` is given. False when
    // nothing was written.
    bool saveReport(const std::string& path = {});

    QProgressBar* progressBar() const { return progress_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* stopButton() const { return stopButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QListWidget* failureList() const { return failures_; }

private:
    void onStep(const StepResult& result);
    void onFinished(const RunSummary& summary);
    void showProgress();

    SerialComponent& comm_;
    Prompts& prompts_;
    TerminalSink& pane_;
    std::function<void(bool)> runningChanged_;
    std::unique_ptr<ScriptRun> run_;
    std::vector<StepResult> results_;
    RunSummary summary_;
    std::string suiteName_;

    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QListWidget* failures_ = nullptr;
    QTimer* elapsedTimer_ = nullptr;
};

// "Step 3 of 10, 1.2 s"
std::string TestRunProgressText(std::uint64_t done, std::uint64_t total, double elapsedMs);

} // namespace kestrova
