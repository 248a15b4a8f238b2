/*
 * Runs a test script over the serial port from a modeless dialog and shows its progress, failures
 * and verdict. A script enters through run(), which either starts it or parks it in pending_ until
 * portBusy_ no longer reports an exchange. start() builds the ScriptRun, whose signals feed
 * onStep() for each result and onFinished() for the summary. When a run was stopped and the port
 * is still open, a drain borrows the port's handler for the late answer and endDrain() gives it
 * back. Waiting, running and draining all count as running, so runningChanged_ hears false when
 * the last of these phases is over.
 */
#include "app/mainwindow/test_run_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/mainwindow/late_answer_drain.h"
#include "app/mainwindow/operator_question.h"
#include "app/mainwindow/script_paths.h"
#include "app/mainwindow/outside_text.h"
#include "report/junit_report.h"
#include "runner/script_run.h"
#include "verdict/numbers_text.h"
#include "verdict/step_verdict.h"

namespace kestrova {

namespace {

// A long step sends no signal until it ends, so a timer keeps the elapsed time on the status line
// moving.
constexpr int kElapsedRefreshMs = 250;
// How often a run that waits for the window's exchange looks whether it has ended.
constexpr int kExchangeLookMs = 20;
// The progress bar counts in a range an int can hold, whatever the step count.
constexpr int kProgressScale = 10000;
// The verdict is read from across the bench.
constexpr double kVerdictFontScale = 3.0;

QString verdictStyle(StepVerdict verdict) {
    return QStringLiteral("QLabel { background: %1; color: white; }")
        .arg(QLatin1String(StepVerdictColour(verdict)));
}

// The pane's lines end in CR LF.
std::string paneLines(const std::string& text) {
    // A line feed that already follows a carriage return is left alone, so mixed text comes out
    // even: "a\nb\r\n" becomes "a\r\nb\r\n".
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    // Text without a final CR LF gets one, so the next piece appended starts on its own line;
    // empty text becomes a single line end.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) {
        out += "\r\n";
    }
    return out;
}

// Turns each byte into one character, as the pane does; a UTF-8 conversion would garble device
// bytes above 127.
QString latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The stopped step's own quiet time, timeout and dialect bound the wait for its late answer;
// the defaults when the run stopped before its first step.
DrainLimits drainLimitsFor(const std::optional<ScriptStep>& step) {
    DrainLimits limits{kDefaultQuietMs, kDefaultStepTimeoutMs, false};
    if (step) {
        // The quiet time has a floor of 50 ms: a step with 10 waits 50, one with 200 keeps 200.
        // The timeout is taken as the step has it.
        limits.quietMs = std::max(step->quietMs, 50);
        limits.limitMs = step->timeoutMs;
        limits.udv = step->udv;
    }
    return limits;
}

} // namespace

std::string TestRunProgressText(std::uint64_t done, std::uint64_t total, double elapsedMs) {
    return "Step " + std::to_string(done) + " of " + std::to_string(total) + ", " +
           SecondsText(elapsedMs / 1000.0);
}

// PASS needs no failures, no errors and no stop, so a run stopped while everything had passed
// still reads FAIL.
std::string RunVerdictText(const RunSummary& summary) {
    return summary.counts.failed == 0 && summary.counts.errors == 0 && !summary.stopped ? "PASS"
                                                                                     : "FAIL";
}

std::string FailureCountText(std::uint64_t failed) {
    return "Failures: " + std::to_string(failed);
}

std::string FailureDetailText(const StepResult& result) {
    // The two values are emptied in a copy, which keeps them out of the headline; they follow on
    // lines of their own, padded so that both start in the same column and can be compared by eye.
    StepResult head = result;
    head.expected.clear();
    head.got.clear();
    std::string text = StepResultLine(head) + "\n";
    if (!result.expected.empty()) {
        text += "    expected: " + result.expected + "\n";
    }
    if (!result.got.empty()) {
        text += "    got:      " + result.got + "\n";
    }
    return text;
}

// Works on its own copy, so the entry kept in results_ for the report still has the full file
// name.
StepResult WithScriptBaseName(StepResult result) {
    result.fileName = ScriptBaseName(result.fileName);
    return result;
}

TestRunWindow::TestRunWindow(SerialComponent& comm, Prompts& prompts, TerminalSink& pane,
                             const EventPump& clock, std::function<void(bool)> runningChanged,
                             QWidget* parent)
    : QDialog(parent), comm_(comm), prompts_(prompts), pane_(pane), clock_(clock),
      runningChanged_(std::move(runningChanged)) {
    setWindowTitle(QStringLiteral("Test Run"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    verdict_ = PlainLabel(this);
    QFont big = verdict_->font();
    big.setPointSizeF(big.pointSizeF() * kVerdictFontScale);
    big.setBold(true);
    verdict_->setFont(big);
    verdict_->setAlignment(Qt::AlignCenter);
    verdict_->setHidden(true);
    status_ = PlainLabel(this);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, kProgressScale);
    failureCount_ = PlainLabel(this);
    details_ = new QPlainTextEdit(this);
    details_->setReadOnly(true);
    // Expected above got, character under character.
    details_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    details_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A long frame has no blank to break at; it still wraps rather than run off the edge.
    details_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    details_->setHidden(true);
    question_ = new OperatorQuestion(this);
    auto* buttons = new QHBoxLayout;
    stopButton_ = new QPushButton(QStringLiteral("&Stop"), this);
    saveButton_ = new QPushButton(QStringLiteral("Save &JUnit XML..."), this);
    closeButton_ = new QPushButton(QStringLiteral("&Close"), this);
    // There is nothing to save before a run has finished; onFinished() enables the button and
    // start() disables it again.
    saveButton_->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(stopButton_);
    buttons->addWidget(saveButton_);
    buttons->addWidget(closeButton_);
    layout->addWidget(verdict_);
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addWidget(failureCount_);
    layout->addWidget(question_);
    layout->addWidget(details_, 1);
    layout->addLayout(buttons);
    resize(560, 200);

    elapsedTimer_ = new QTimer(this);
    elapsedTimer_->setInterval(kElapsedRefreshMs);
    connect(elapsedTimer_, &QTimer::timeout, this, [this] { showProgress(); });
    // Single shot: pumpDrain() sets it anew for each deadline, so one tick leads to the next until
    // the drain ends.
    drainTimer_ = new QTimer(this);
    drainTimer_->setSingleShot(true);
    connect(drainTimer_, &QTimer::timeout, this, [this] {
        if (drain_) {
            drain_->tick(clock_.now());
            pumpDrain();
        }
    });
    // A check waits on the operator, who may be looking at the main window.
    connect(question_, &OperatorQuestion::questionShown, this, [this] {
        show();
        raise();
        activateWindow();
    });
    exchangeTimer_ = new QTimer(this);
    exchangeTimer_->setInterval(kExchangeLookMs);
    connect(exchangeTimer_, &QTimer::timeout, this, [this] {
        // Without a portBusy_ callback the port counts as free.
        if (pending_ && !(portBusy_ && portBusy_())) {
            exchangeTimer_->stop();
            // Moving the script out leaves the optional engaged, so it is reset before start().
            // Otherwise stop() would take the branch for a waiting script and never reach the run.
            Script script = std::move(*pending_);
            pending_.reset();
            start(std::move(script));
        }
    });
    connect(stopButton_, &QPushButton::clicked, this, [this] { stop(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveReport(); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
}

TestRunWindow::~TestRunWindow() {
    // Disconnected before the stop, so that the finished signal cannot reach onFinished() and
    // begin a drain on a window that is going away.
    if (run_ && run_->isRunning()) {
        run_->disconnect(this);
        run_->stop();
    }
    // The drain's handler captures this window, so the port must get its earlier handler and
    // threshold back before the window is gone.
    if (drain_) {
        comm_.setCommHandler(savedHandler_);
        comm_.setRThreshold(savedThreshold_);
    }
}

bool TestRunWindow::isRunning() const {
    return (run_ && run_->isRunning()) || drain_ != nullptr || pending_.has_value();
}

bool TestRunWindow::run(Script script) {
    if (isRunning()) {
        prompts_.message("A test run is going already.", "", PromptButtons::Ok,
                         PromptIcon::Exclamation);
        return false;
    }
    if (portBusy_ && portBusy_()) {
        // The answer on its way belongs to the exchange; the run starts once it has it.
        pending_ = std::move(script);
        verdict_->setHidden(true);
        details_->setHidden(true);
        progress_->setValue(0);
        status_->setText(QStringLiteral("Waiting for the exchange under way to end"));
        stopButton_->setEnabled(true);
        // The wait already counts as running. start() reports true once more when the exchange
        // ends, so the listener must bear hearing it twice.
        setRunning(true);
        exchangeTimer_->start();
        show();
        raise();
        return true;
    }
    return start(std::move(script));
}

bool TestRunWindow::start(Script script) {
    // Both names are taken here because the script is moved into the run just below.
    scriptPath_ = script.fileName;
    suiteName_ = ScriptBaseName(script.fileName);
    auto next = std::make_unique<ScriptRun>(comm_, std::move(script));
    next->setOperatorPrompt(question_, {});
    connect(next.get(), &ScriptRun::stepFinished, this,
            [this](const StepResult& result) { onStep(result); });
    connect(next.get(), &ScriptRun::finished, this,
            [this](const RunSummary& summary) { onFinished(summary); });
    // What the previous run left is cleared before the new one starts, since its results would
    // otherwise count in the new report and failure count.
    results_.clear();
    summary_ = {};
    failedSoFar_ = 0;
    lateHeaderShown_ = false;
    details_->clear();
    details_->setHidden(true);
    verdict_->setHidden(true);
    showFailureCount();
    saveButton_->setEnabled(false);
    stopButton_->setEnabled(true);
    // Set before run_->start(), because showProgress() and isRunning() read run_ and a result may
    // call on them.
    run_ = std::move(next);
    setRunning(true);
    pane_.append("\r\nTest run: " + suiteName_ + ", " + std::to_string(run_->stepsPlanned()) +
                 " steps\r\n");
    if (!run_->start()) {
        // The reason is copied first, as the reset destroys the run that holds it.
        const std::string why = run_->error();
        run_.reset();
        stopButton_->setEnabled(false);
        setRunning(false);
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
    // A waiting script has no run yet and so no finished signal; the buttons, status and listener
    // are settled here. For a run under way, onFinished() does that.
    if (pending_) {
        exchangeTimer_->stop();
        pending_.reset();
        stopButton_->setEnabled(false);
        status_->setText(QStringLiteral("Not started: stopped"));
        setRunning(false);
        return;
    }
    if (run_ && run_->isRunning()) {
        run_->stop();
    }
}

void TestRunWindow::setRunning(bool running) {
    if (runningChanged_) {
        runningChanged_(running);
    }
}

void TestRunWindow::onStep(const StepResult& result) {
    results_.push_back(result);
    const StepResult shown = WithScriptBaseName(result);
    pane_.append(paneLines(StepResultLine(shown)));
    // Errors count here as well as failures: whatever is not a pass raises the number and gets its
    // details.
    if (result.verdict != StepVerdict::Pass) {
        ++failedSoFar_;
        showFailureCount();
        addDetails(FailureDetailText(shown));
    }
    showProgress();
}

void TestRunWindow::onFinished(const RunSummary& summary) {
    summary_ = summary;
    elapsedTimer_->stop();
    stopButton_->setEnabled(false);
    // Comes before the status text is set, so the closing line is the last one written and stays.
    showProgress();
    std::string closing = SummaryLine(summary);
    if (summary.stopped && !summary.stopReason.empty()) {
        closing += " (stopped: " + summary.stopReason + ")";
    }
    pane_.append(paneLines(closing));
    status_->setText(latin1(closing));
    const std::string verdict = RunVerdictText(summary);
    verdict_->setText(QString::fromLatin1(verdict.c_str()));
    verdict_->setStyleSheet(
        verdictStyle(verdict == "PASS" ? StepVerdict::Pass : StepVerdict::Fail));
    verdict_->setHidden(false);
    // A run stopped before its first verdict still has a report to give: the stop's error.
    saveButton_->setEnabled(!results_.empty() || StopIsAnError(summary));
    // Makes room for the details without ever shrinking the window: a height of 200 grows to 400,
    // one of 600 stays.
    if (!summary.failures.empty()) {
        resize(width(), std::max(height(), 400));
    }
    // The device may still be answering the stopped step. setRunning(false) is then left to
    // endDrain(), so no new run can start and take those bytes for its own; with the port closed
    // there is nothing to wait for.
    if (summary.stopped && comm_.portOpen()) {
        startDrain();
        return;
    }
    setRunning(false);
}

void TestRunWindow::showProgress() {
    if (!run_) {
        return;
    }
    const std::uint64_t done = run_->stepsDone();
    const std::uint64_t total = run_->stepsPlanned();
    // Avoids dividing by zero: a script without steps shows a full bar. Otherwise 3 of 8 steps
    // gives 0.375, which is 3750 on the bar.
    const double fraction =
        total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    progress_->setValue(static_cast<int>(fraction * kProgressScale));
    if (run_->isRunning()) {
        status_->setText(
            QString::fromStdString(TestRunProgressText(done, total, run_->elapsedMs())));
    }
}

void TestRunWindow::showFailureCount() {
    failureCount_->setText(QString::fromStdString(FailureCountText(failedSoFar_)));
    // The empty style sheet takes the red of an earlier run off again.
    failureCount_->setStyleSheet(
        failedSoFar_ > 0 ? QStringLiteral("QLabel { color: %1; font-weight: bold; }")
                               .arg(QLatin1String(StepVerdictColour(StepVerdict::Fail)))
                         : QString());
}

void TestRunWindow::addDetails(const std::string& text) {
    std::string block = text;
    // appendPlainText() starts a new paragraph by itself, so line ends left on the block would
    // show as blank lines.
    while (!block.empty() && block.back() == '\n') {
        block.pop_back();
    }
    details_->appendPlainText(latin1(block));
    details_->setHidden(false);
}

// The run has put the window's handler back already; it is borrowed once more, before any
// event can hand a byte to it, until the stopped exchange has had its say. See
// late_answer_drain.h for why the late answer is taken here and not by the window.
void TestRunWindow::startDrain() {
    const DrainLimits limits = run_ ? drainLimitsFor(run_->lastStep()) : DrainLimits{};
    drain_ = std::make_unique<LateAnswerDrain>(limits, clock_.now());
    // Handler and threshold are saved before they are replaced; endDrain() and the destructor
    // restore them from here.
    savedHandler_ = comm_.commHandler();
    savedThreshold_ = comm_.rThreshold();
    comm_.setCommHandler([this] { onDrainEvent(); });
    comm_.setRThreshold(1);
    // Bytes that arrived before the handler was in place may raise no further event, so they are
    // fetched by hand.
    drain_->received(comm_.input(), clock_.now());
    pumpDrain();
}

void TestRunWindow::onDrainEvent() {
    if (!drain_ || comm_.commEvent() != kCommEvReceive) {
        return;
    }
    drain_->received(comm_.input(), clock_.now());
    pumpDrain();
}

// Called after each receipt and tick: sends the replies the drain wants, shows late items, then
// either sets the timer for the next deadline or ends the drain.
void TestRunWindow::pumpDrain() {
    const std::string replies = drain_->takeOutgoing();
    if (!replies.empty() && comm_.portOpen()) {
        comm_.output(replies);
    }
    for (const std::string& item : drain_->takeLateItems()) {
        // The heading appears once per run, ahead of the first late item, and names the last step
        // that gave a result, as in "to [3/12] name:40". Without results it names none.
        if (!lateHeaderShown_) {
            lateHeaderShown_ = true;
            std::string head = "Late answer after the stop";
            if (!results_.empty()) {
                StepResult last = WithScriptBaseName(results_.back());
                head += ", to [" + std::to_string(last.index) + "/" + std::to_string(last.total) +
                        "] " + last.fileName + ":" + std::to_string(last.line);
            }
            addDetails(head + ":");
        }
        addDetails("    " + item);
    }
    const std::optional<double> next = drain_->nextDeadline();
    // endDrain() destroys drain_, so nothing after it may touch the drain.
    if (drain_->done() || !next || !comm_.portOpen()) {
        endDrain();
        return;
    }
    // The clock counts seconds and the timer milliseconds. With 0.0123 s left the wait is 12.3 ms,
    // rounded up to 13 so the timer is not set short of the deadline; a deadline already past
    // gives 0. The cap keeps the value within what an int can hold before the cast.
    const double waitMs = std::max(0.0, (*next - clock_.now()) * 1000.0);
    drainTimer_->start(static_cast<int>(
        std::ceil(std::min(waitMs, static_cast<double>(std::numeric_limits<int>::max())))));
}

void TestRunWindow::endDrain() {
    drainTimer_->stop();
    // Gone before the listener is told, so isRunning() is already false when setRunning(false)
    // calls it and a new run may be started from there.
    drain_.reset();
    comm_.setRThreshold(savedThreshold_);
    // This may run inside the drain's own handler, which the assignment replaces: nothing
    // below may use that handler's state.
    comm_.setCommHandler(savedHandler_);
    setRunning(false);
}

bool TestRunWindow::saveReport(const std::string& path) {
    std::string target = path;
    // A path given by the caller is written without asking. An empty one opens the save dialog,
    // and cancelling that returns false with no message.
    if (target.empty()) {
        FileDialogRequest request;
        request.title = "Save JUnit XML";
        request.filter = "JUnit XML (*.xml)|*.xml";
        request.folder = ScriptFolder(scriptPath_);
        request.fileName = JUnitReportPathFor(scriptPath_);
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
