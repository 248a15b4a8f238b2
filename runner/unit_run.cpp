#include "runner/unit_run.h"

namespace kestrova {

namespace {

struct VerdictWords {
    UnitVerdict verdict;
    const char* word;
    const char* caps;
};

constexpr VerdictWords kVerdictWords[] = {
    {UnitVerdict::Running, "running", "RUNNING"},
    {UnitVerdict::Pass, "pass", "PASS"},
    {UnitVerdict::Fail, "fail", "FAIL"},
    {UnitVerdict::Error, "error", "ERROR"},
};

const VerdictWords& wordsOf(UnitVerdict verdict) {
    for (const VerdictWords& words : kVerdictWords) {
        if (words.verdict == verdict) {
            return words;
        }
    }
    return kVerdictWords[3];
}

} // namespace

const char* UnitVerdictWord(UnitVerdict verdict) {
    return wordsOf(verdict).word;
}

const char* UnitVerdictCaps(UnitVerdict verdict) {
    return wordsOf(verdict).caps;
}

UnitVerdict VerdictOf(const RunSummary& summary, const std::string& errorReason) {
    if (!errorReason.empty()) {
        return UnitVerdict::Error;
    }
    return summary.failed > 0 ? UnitVerdict::Fail : UnitVerdict::Pass;
}

JUnitSuite SuiteOf(const UnitRun& run, const std::string& name) {
    const UnitStart& start = run.startInfo();
    const UnitEnd& end = run.end();
    JUnitSuite suite;
    suite.name = name;
    suite.className = start.scriptName + " " + start.port;
    suite.results = run.results();
    suite.summary = end.summary;
    suite.properties = {{"port", start.port},
                        {"unit", std::to_string(start.unit)},
                        {"verdict", UnitVerdictWord(end.verdict)}};
    for (const Captured& value : end.identity) {
        suite.properties.emplace_back(value.name, PrintableValue(value.value));
    }
    if (!end.error.empty()) {
        suite.properties.emplace_back("error", end.error);
    }
    return suite;
}

UnitRun::UnitRun(SerialComponent& comm, Script script, RunOptions options, UnitStart start,
                     QObject* parent)
    : QObject(parent), comm_(comm), run_(comm, std::move(script), options),
      start_(std::move(start)) {
    end_.unit = start_.unit;
    end_.verdict = UnitVerdict::Running;
    connect(&run_, &ScriptRun::stepFinished, this, &UnitRun::onStep);
    connect(&run_, &ScriptRun::finished, this, &UnitRun::onFinished);
}

UnitRun::~UnitRun() {
    if (observing_) {
        comm_.removeObserver(this);
    }
}

void UnitRun::setOperatorPrompt(OperatorPrompt* prompt) {
    run_.setOperatorPrompt(prompt, start_.port);
}

bool UnitRun::start() {
    // Told of a lost port before the run is, so the verdict knows why the run ended.
    comm_.addObserver(this);
    observing_ = true;
    start_.planned = run_.stepsPlanned();
    start_.started = std::chrono::system_clock::now();
    if (listener_ != nullptr) {
        listener_->unitStarted(start_);
    }
    if (!run_.start()) {
        comm_.removeObserver(this);
        observing_ = false;
        errorReason_ = run_.error();
        onFinished(run_.summary());
        return false;
    }
    return true;
}

void UnitRun::stop(const std::string& why) {
    if (!run_.isRunning()) {
        return;
    }
    errorReason_ = why;
    run_.stop();
}

void UnitRun::portLost(const std::string& line) {
    if (run_.isRunning() && errorReason_.empty()) {
        errorReason_ = line;
    }
}

void UnitRun::onStep(const StepResult& result) {
    if (keepResults_) {
        results_.push_back(result);
    }
    if (listener_ != nullptr) {
        listener_->stepFinished(start_.unit, result);
    }
    emit stepFinished(result);
    for (const Captured& value : result.captured) {
        MergeIdentity(end_.identity, {value});
        if (listener_ != nullptr) {
            listener_->identityCaptured(start_.unit, value);
        }
        emit captured(value);
    }
}

void UnitRun::onFinished(const RunSummary& summary) {
    if (observing_) {
        comm_.removeObserver(this);
        observing_ = false;
    }
    end_.summary = summary;
    end_.verdict = VerdictOf(summary, errorReason_);
    end_.error = errorReason_;
    end_.ended = std::chrono::system_clock::now();
    if (listener_ != nullptr) {
        listener_->unitEnded(end_);
    }
    emit finished();
}

} // namespace kestrova
