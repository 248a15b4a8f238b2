#include "runner/run_engine.h"

#include <algorithm>
#include <limits>

#include "framing/control_chars.h"
#include "framing/display.h"

namespace kestrova {

namespace {

// The "got" text of a failure keeps at most this much: enough to see what came, bounded so a
// flood cannot grow a step's record.
constexpr std::size_t kGotLimit = 400;
constexpr std::string_view kDecodedPrefix = "Decoded response -> ";

std::string hexBytes(std::string_view bytes) {
    const std::size_t shown = std::min<std::size_t>(bytes.size(), kGotLimit / 3);
    std::string out;
    AppendHexBytes(out, bytes.substr(0, shown));
    if (shown < bytes.size()) {
        out += " ...";
    }
    return out;
}

// The frame as the pane shows it, without its LRC.
std::string shownFrame(const std::string& frame) {
    return FormatForDisplay(std::string_view(frame).substr(0, frame.empty() ? 0 : frame.size() - 1),
                            0);
}

std::string shownLine(std::string_view line) {
    while (!line.empty() && (line.back() == LF || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return FormatForDisplay(line, 0);
}

std::string frameWithHex(const std::string& frame) {
    return FormatForDisplay(frame, 0) + " [" + hexBytes(frame) + "]";
}

std::string decodedExplanation(const RxItem& frame) {
    std::string decoded = DecodedLineText(frame);
    if (decoded.compare(0, kDecodedPrefix.size(), kDecodedPrefix) == 0) {
        decoded.erase(0, kDecodedPrefix.size());
    }
    return decoded;
}

std::string itemName(RxItemKind kind) {
    switch (kind) {
    case RxItemKind::Ack:
        return "ACK";
    case RxItemKind::Nak:
        return "NAK";
    case RxItemKind::Eot:
        return "EOT";
    default:
        return "?";
    }
}

double seconds(int ms) {
    return static_cast<double>(ms) / 1000.0;
}

} // namespace

RunEngine::RunEngine(const Script& script, RunOptions options)
    : script_(script), options_(options), rx_(rxBuffer_) {
    if (options_.repeat == 0) {
        options_.repeat = 1;
    }
    const std::uint64_t perPass = script_.stepCount;
    summary_.planned =
        perPass != 0 && options_.repeat > std::numeric_limits<std::uint64_t>::max() / perPass
            ? std::numeric_limits<std::uint64_t>::max()
            : perPass * options_.repeat;
}

void RunEngine::start(double now) {
    if (started_) {
        return;
    }
    started_ = true;
    startedAt_ = now;
    advance(now);
    process(now);
}

void RunEngine::received(std::string_view bytes, double now) {
    if (state_ == State::Done || bytes.empty()) {
        return;
    }
    rx_.received(bytes, now);
    process(now);
}

void RunEngine::tick(double now) {
    if (state_ == State::Done || !started_) {
        return;
    }
    process(now);
}

void RunEngine::stop(double now, const std::string& reason) {
    if (state_ == State::Done || !started_) {
        return;
    }
    if (state_ == State::Step) {
        fail(now, "stopped: " + reason, {}, {});
    }
    finishRun(now, true, reason);
}

std::string RunEngine::takeOutgoing() {
    std::string out;
    out.swap(outgoing_);
    return out;
}

std::optional<std::string> RunEngine::pendingPrompt() const {
    if (state_ != State::Step || step_->prompt.empty()) {
        return std::nullopt;
    }
    return step_->prompt;
}

void RunEngine::answerPrompt(OperatorAnswer answer, double now) {
    if (!pendingPrompt()) {
        return;
    }
    if (answer == OperatorAnswer::Pass) {
        pass(now);
    } else if (answer == OperatorAnswer::Fail) {
        fail(now, "the operator answered fail", {}, {});
    } else {
        fail(now, "no operator to answer", {}, {});
    }
    process(now);
}

std::vector<StepResult> RunEngine::takeResults() {
    std::vector<StepResult> out;
    out.swap(results_);
    return out;
}

std::optional<double> RunEngine::nextDeadline() const {
    std::optional<double> next;
    const auto consider = [&next](double at) {
        if (!next || at < *next) {
            next = at;
        }
    };
    switch (state_) {
    case State::Step:
        if (!step_->prompt.empty()) {
            break; // an operator takes as long as it takes
        }
        consider(sentAt_ + seconds(step_->timeoutMs));
        if (waitsForQuiet() && rx_.empty()) {
            consider(quietSince() + seconds(step_->quietMs));
        }
        break;
    case State::Pause:
        consider(pauseUntil_);
        break;
    case State::Drain:
        consider(drainLimit_);
        if (rx_.empty()) {
            consider(quietSince() + seconds(drainQuietMs_));
        }
        break;
    case State::Idle:
    case State::Done:
        return std::nullopt;
    }
    if (!rx_.empty()) {
        // An unfinished frame or line is given up (or taken) this long after its last byte.
        consider(rx_.lastByteAt() + std::max(kPartialFrameTimeoutSeconds, kUdvLineGraceSeconds));
    }
    return next;
}

// A step without response expectations ends on quiet once its first answer is in, and
// once it has captured what it is to capture.
bool RunEngine::waitsForQuiet() const {
    return step_->responses.empty() && !step_->expectEot &&
           MissingCapture(step_->captures, captured_) == nullptr &&
           (acked_ || (step_->udv && matched_ > 0));
}

double RunEngine::quietSince() const {
    return std::max({lastItemAt_, rx_.empty() ? 0.0 : rx_.lastByteAt(), drainSince_});
}

// Takes every item the buffer holds, then looks at the clock, and moves on to the next step
// as often as steps end, so one call leaves the run waiting for bytes or time.
void RunEngine::process(double now) {
    for (int guard = 0; guard < 1'000'000 && state_ != State::Done; ++guard) {
        const bool udv = step_ != nullptr && step_->udv;
        RxTake take = udv ? rx_.takeLine(now) : rx_.takeFramed(now);
        if (!take.junk.empty() && state_ == State::Step) {
            fail(now,
                 std::to_string(take.junk.size()) + " stray byte" +
                     (take.junk.size() == 1 ? "" : "s") + " on the line",
                 "nothing before the answer", "[" + hexBytes(take.junk) + "]");
        }
        if (take.item) {
            if (take.item->kind == RxItemKind::Frame) {
                outgoing_ += take.item->reply; // before anything else, as the window does
            }
            if (state_ == State::Step) {
                onItem(*take.item, now);
            } else if (state_ == State::Drain) {
                lastItemAt_ = now;
            }
        }
        if (state_ != State::Done) {
            checkTimes(now);
        }
        if (state_ == State::Idle) {
            advance(now);
            continue;
        }
        if (!take.item && take.junk.empty()) {
            return;
        }
    }
}

void RunEngine::checkTimes(double now) {
    switch (state_) {
    case State::Step: {
        if (!step_->prompt.empty()) {
            return;
        }
        // Compared as the deadlines are computed, so a tick at a deadline always finds it due.
        if (waitsForQuiet() && rx_.empty() && now >= quietSince() + seconds(step_->quietMs)) {
            pass(now);
            return;
        }
        if (now < sentAt_ + seconds(step_->timeoutMs)) {
            return;
        }
        const std::string within = " within " + std::to_string(step_->timeoutMs) + " ms";
        const std::string got = got_.empty() ? "nothing" : got_;
        const CaptureRule* missing = MissingCapture(step_->captures, captured_);
        if (step_->answer == AnswerExpect::Silence || waitsForQuiet()) {
            pass(now);
        } else if (missing != nullptr && matched_ >= step_->responses.size() &&
                   (acked_ || matched_ > 0)) {
            fail(now, "nothing to capture as " + missing->name + within, missing->pattern, got);
        } else if (step_->udv) {
            fail(now, "no answer line" + within, expectedResponseText(), got);
        } else if (!acked_) {
            fail(now,
                 "no " + std::string(step_->answer == AnswerExpect::Nak ? "NAK" : "ACK") + within,
                 step_->answer == AnswerExpect::Nak ? "NAK" : "ACK", got);
        } else if (matched_ < step_->responses.size()) {
            fail(now, "no response" + within, expectedResponseText(), got);
        } else {
            fail(now, "no EOT" + within, "EOT", got);
        }
        return;
    }
    case State::Pause:
        if (now >= pauseUntil_) {
            state_ = State::Idle;
        }
        return;
    case State::Drain:
        if (now >= drainLimit_ || (rx_.empty() && now >= quietSince() + seconds(drainQuietMs_))) {
            state_ = State::Idle;
        }
        return;
    case State::Idle:
    case State::Done:
        return;
    }
}

void RunEngine::advance(double now) {
    while (state_ == State::Idle) {
        if (pc_ >= script_.ops.size()) {
            if (++pass_ >= options_.repeat) {
                finishRun(now, false, {});
                return;
            }
            pc_ = 0;
            loops_.clear();
        }
        const ScriptOp& op = script_.ops[pc_];
        switch (op.kind) {
        case ScriptOpKind::Command:
            ++pc_;
            if (op.step < script_.steps.size()) {
                beginStep(script_.steps[op.step], now);
            }
            break;
        case ScriptOpKind::Pause:
            ++pc_;
            pauseUntil_ = now + seconds(op.pauseMs);
            state_ = State::Pause;
            break;
        case ScriptOpKind::RepeatBegin:
            loops_.emplace_back(pc_, op.count);
            ++pc_;
            break;
        case ScriptOpKind::RepeatEnd:
            if (!loops_.empty() && --loops_.back().second > 0) {
                pc_ = loops_.back().first + 1;
            } else {
                if (!loops_.empty()) {
                    loops_.pop_back();
                }
                ++pc_;
            }
            break;
        }
    }
}

void RunEngine::beginStep(const ScriptStep& step, double now) {
    step_ = &step;
    state_ = State::Step;
    sentAt_ = now;
    lastItemAt_ = now;
    drainSince_ = 0.0;
    acked_ = false;
    matched_ = 0;
    got_.clear();
    captured_.clear();
    if (!step.prompt.empty()) {
        return; // asked through pendingPrompt(); nothing goes out
    }
    outgoing_ += step.frame;
}

void RunEngine::noteGot(const std::string& text) {
    if (got_.size() >= kGotLimit) {
        return;
    }
    if (!got_.empty()) {
        got_ += ", ";
    }
    got_ += text.substr(0, kGotLimit - std::min(kGotLimit, got_.size()));
}

std::string RunEngine::expectedResponseText() const {
    if (matched_ >= step_->responses.size()) {
        return step_->udv ? "a line" : "a response";
    }
    const ResponseExpect& want = step_->responses[matched_];
    std::string text;
    if (want.shown) {
        text = *want.shown;
    }
    if (want.decoded) {
        text += (text.empty() ? "decoded \"" : " decoded \"") + *want.decoded + "\"";
    }
    return text;
}

void RunEngine::onItem(const RxItem& item, double now) {
    lastItemAt_ = now;
    if (!step_->prompt.empty()) {
        return; // frames were answered; they belong to no command
    }
    if (step_->answer == AnswerExpect::Silence) {
        const std::string got = item.kind == RxItemKind::Frame || item.kind == RxItemKind::Line ||
                                        item.kind == RxItemKind::Dropped
                                    ? frameWithHex(item.bytes)
                                    : itemName(item.kind);
        fail(now, "an answer came where none was expected", "silence", got);
        return;
    }
    if (step_->udv) {
        onLineItem(item, now);
        return;
    }
    switch (item.kind) {
    case RxItemKind::Ack:
        noteGot("ACK");
        if (step_->answer == AnswerExpect::Nak) {
            fail(now, "the device took the command", "NAK", got_);
        } else if (!acked_) {
            acked_ = true;
            if (waitsForQuiet() && step_->quietMs == 0) {
                pass(now);
            }
        }
        return;
    case RxItemKind::Nak:
        noteGot("NAK");
        if (step_->answer == AnswerExpect::Nak && !acked_) {
            pass(now);
        } else {
            fail(now, "the device refused the command", "ACK", got_);
        }
        return;
    case RxItemKind::Eot:
        noteGot("EOT");
        if (!acked_) {
            fail(now, "EOT before the ACK", "ACK", got_);
        } else if (matched_ < step_->responses.size()) {
            fail(now, "EOT before the expected response", expectedResponseText(), got_);
        } else {
            pass(now); // the exchange is over
        }
        return;
    case RxItemKind::Frame:
        onFrameItem(item, now);
        return;
    case RxItemKind::Dropped:
        fail(now, DroppedLineText(item), step_->responses.empty() ? "" : expectedResponseText(),
             frameWithHex(item.bytes));
        return;
    case RxItemKind::Line:
        return; // not in the framed dialect
    }
}

void RunEngine::onFrameItem(const RxItem& item, double now) {
    noteGot(FormatForDisplay(item.bytes, 0));
    if (!item.lrcValid) {
        fail(now, "response frame with a wrong LRC (NAK sent)", "a good LRC",
             frameWithHex(item.bytes));
        return;
    }
    if (step_->answer == AnswerExpect::Nak) {
        fail(now, "a response came where a NAK was expected", "NAK", frameWithHex(item.bytes));
        return;
    }
    if (!acked_) {
        // Most often the late answer to the command before, which passed on a quiet time
        // shorter than the device takes.
        fail(now, "a response came before the ACK (late answer to an earlier command?)", "ACK",
             frameWithHex(item.bytes));
        return;
    }
    const std::string shown = shownFrame(item.bytes);
    ApplyCaptures(
        step_->captures, false, shown, [&item] { return decodedExplanation(item); }, captured_);
    if (matched_ >= step_->responses.size()) {
        return; // more than asked for: taken, checked, answered
    }
    const ResponseExpect& want = step_->responses[matched_];
    if (want.shown && !MatchesPattern(*want.shown, shown)) {
        fail(now, "the response differs", *want.shown, frameWithHex(item.bytes));
        return;
    }
    if (want.decoded) {
        const std::string decoded = decodedExplanation(item);
        if (!MatchesPattern(*want.decoded, decoded)) {
            fail(now, "the decoded response differs", "decoded \"" + *want.decoded + "\"",
                 "decoded \"" + decoded + "\" from " + FormatForDisplay(item.bytes, 0));
            return;
        }
    }
    if (++matched_ == step_->responses.size() && !step_->expectEot) {
        pass(now);
    }
}

void RunEngine::onLineItem(const RxItem& item, double now) {
    const std::string shown = shownLine(item.bytes);
    noteGot(shown);
    if (item.kind != RxItemKind::Line) {
        return; // ACK and friends mean nothing on the line dialect
    }
    ApplyCaptures(step_->captures, true, shown, {}, captured_);
    if (step_->responses.empty()) {
        ++matched_;
        if (waitsForQuiet() && step_->quietMs == 0) {
            pass(now);
        }
        return;
    }
    if (matched_ >= step_->responses.size()) {
        return;
    }
    const ResponseExpect& want = step_->responses[matched_];
    if (want.shown && !MatchesPattern(*want.shown, shown)) {
        fail(now, "the answer line differs", *want.shown,
             shown + " [" + hexBytes(item.bytes) + "]");
        return;
    }
    if (++matched_ == step_->responses.size()) {
        pass(now);
    }
}

void RunEngine::pass(double now) {
    if (const CaptureRule* missing = MissingCapture(step_->captures, captured_)) {
        fail(now, "nothing to capture as " + missing->name, missing->pattern,
             got_.empty() ? "nothing" : got_);
        return;
    }
    StepResult result;
    result.verdict = Verdict::Pass;
    finishStep(std::move(result), now);
    state_ = State::Idle;
}

void RunEngine::fail(double now, std::string reason, std::string expected, std::string got) {
    if (state_ != State::Step) {
        return;
    }
    StepResult result;
    result.verdict = Verdict::Fail;
    result.reason = std::move(reason);
    result.expected = std::move(expected);
    result.got = std::move(got);
    const ScriptStep& step = *step_;
    finishStep(std::move(result), now);
    if (options_.stopOnFail) {
        finishRun(now, true, "stopped at the first failure");
        return;
    }
    // What the device still sends for this command must not count against the next one:
    // wait until the line is quiet, answering frames meanwhile.
    state_ = State::Drain;
    drainSince_ = now;
    drainQuietMs_ = std::max(step.quietMs, 50);
    drainLimit_ = now + seconds(step.timeoutMs);
}

void RunEngine::finishStep(StepResult result, double now) {
    const ScriptStep& step = *step_;
    result.index = stepsDone() + 1;
    result.total = summary_.planned;
    result.fileName = script_.fileName;
    result.line = step.line;
    result.command = step.text;
    result.elapsedMs = (now - sentAt_) * 1000.0;
    result.captured = std::move(captured_);
    captured_.clear();
    if (result.verdict == Verdict::Pass) {
        ++summary_.passed;
    } else {
        ++summary_.failed;
        summary_.failures.push_back(result);
    }
    results_.push_back(std::move(result));
}

void RunEngine::finishRun(double now, bool stopped, const std::string& reason) {
    state_ = State::Done;
    summary_.stopped = stopped;
    summary_.stopReason = reason;
    summary_.elapsedMs = (now - startedAt_) * 1000.0;
}

} // namespace kestrova
