#include "app/mainwindow/test_run_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "runner/junit_report.h"
#include "runner/script_run.h"

namespace kestrova {

namespace {

constexpr int kElapsedRefreshMs = 250;
// The progress bar counts in a range an int can hold, whatever the step count.
constexpr int kProgressScale = 10000;

// The pane's lines end in CR LF.
std::string paneLines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) {
        out += "\r\n";
    }
    return out;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string TestRunProgressText(std::uint64_t done, std::uint64_t total, double elapsedMs) {
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", elapsedMs / 1000.0);
    return "Step " + std::to_string(done) + " of " + std::to_string(total) + ", " + elapsed;
}

TestRunWindow::TestRunWindow(SerialComponent& comm, Prompts& prompts, TerminalSink& pane,
                             std::function<void(bool)> runningChanged, QWidget* parent)
    : QDialog(parent), comm_(comm), prompts_(prompts), pane_(pane),
      runningChanged_(std::move(runningChanged)) {
    setWindowTitle(QStringLiteral("Test Run"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, kProgressScale);
    failures_ = new QListWidget(this);
    failures_->setHidden(true);
    auto* buttons = new QHBoxLayout;
    stopButton_ = new QPushButton(QStringLiteral("&Stop"), this);
    saveButton_ = new QPushButton(QStringLiteral("Save &JUnit XML..."), this);
    closeButton_ = new QPushButton(QStringLiteral("&Close"), this);
    saveButton_->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(stopButton_);
    buttons->addWidget(saveButton_);
    buttons->addWidget(closeButton_);
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addWidget(failures_);
    layout->addLayout(buttons);
    resize(520, 160);

    elapsedTimer_ = new QTimer(this);
    elapsedTimer_->setInterval(kElapsedRefreshMs);
    connect(elapsedTimer_, &QTimer::timeout, this, [this] { showProgress(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { stop(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveReport(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
}

TestRunWindow::~TestRunWindow() {
    if (run_ && run_->isRunning()) {
        run_->disconnect(this);
        run_->stop();
    }
}

bool TestRunWindow::isRunning() const {
    return run_ && run_->isRunning();
}

bool TestRunWindow::run(Script script) {
    if (isRunning()) {
        prompts_.message("A test run is going already.", "", PromptButtons::Ok,
                         PromptIcon::Exclamation);
        return false;
    }
    suiteName_ = baseName(script.fileName);
    auto next = std::make_unique<ScriptRun>(comm_, std::move(script));
    connect(next.get(), &ScriptRun::stepFinished, this,
            [this](const StepResult& result) { onStep(result); });
    connect(next.get(), &ScriptRun::finished, this,
            [this](const RunSummary& summary) { onFinished(summary); });
    results_.clear();
    summary_ = {};
    failures_->clear();
    failures_->setHidden(true);
    saveButton_->setEnabled(false);
    stopButton_->setEnabled(true);
    run_ = std::move(next);
    if (runningChanged_) {
        runningChanged_(true);
    }
    pane_.append("\r\nTest run: " + suiteName_ + ", " + std::to_string(run_->stepsPlanned()) +
                 " steps\r\n");
    if (!run_->start()) {
        const std::string why = run_->error();
        run_.reset();
        stopButton_->setEnabled(false);
        if (runningChanged_) {
            runningChanged_(false);
        }
        pane_.append("Test run not started: " + why + "\r\n");
        prompts_.message("The test run could not start: " + why, "", PromptButtons::Ok,
                         PromptIcon::Exclamation);
        return false;
    }
    elapsedTimer_->start();
    showProgress();
    show();
    raise();
    return true;
}

void TestRunWindow::stop() {
    if (isRunning()) {
        run_->stop();
    }
}

void TestRunWindow::onStep(const StepResult& result) {
    results_.push_back(result);
    pane_.append(paneLines(StepResultLine(result)));
    showProgress();
}

void TestRunWindow::onFinished(const RunSummary& summary) {
    summary_ = summary;
    elapsedTimer_->stop();
    stopButton_->setEnabled(false);
    showProgress();
    std::string closing = SummaryLine(summary);
    if (summary.stopped && !summary.stopReason.empty()) {
        closing += " (stopped: " + summary.stopReason + ")";
    }
    pane_.append(paneLines(closing));
    status_->setText(QString::fromLatin1(closing.c_str()));
    for (const StepResult& failed : summary.failures) {
        failures_->addItem(QString::fromLatin1(StepResultLine(failed).c_str()));
    }
    failures_->setHidden(summary.failures.empty());
    saveButton_->setEnabled(!results_.empty());
    if (!summary.failures.empty()) {
        resize(width(), 360);
    }
    if (runningChanged_) {
        runningChanged_(false);
    }
}

void TestRunWindow::showProgress() {
    if (!run_) {
        return;
    }
    const std::uint64_t done = run_->stepsDone();
    const std::uint64_t total = run_->stepsPlanned();
    const double fraction =
        total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    progress_->setValue(static_cast<int>(fraction * kProgressScale));
    if (run_->isRunning()) {
        status_->setText(
            QString::fromStdString(TestRunProgressText(done, total, run_->elapsedMs())));
    }
}

bool TestRunWindow::saveReport(const std::string& path) {
    std::string target = path;
    if (target.empty()) {
        FileDialogRequest request;
        request.title = "Save JUnit XML";
        request.filter = "JUnit XML (*.xml)|*.xml";
        request.fileName = suiteName_ + ".xml";
        const std::optional<std::string> chosen = prompts_.saveFileName(request);
        if (!chosen) {
            return false;
        }
        target = *chosen;
    }
    std::string error;
    if (!WriteJUnitReport(target, suiteName_, results_, summary_, error)) {
        prompts_.message(error, "", PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    return true;
}

} // namespace kestrova
