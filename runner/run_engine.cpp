#include "runner/run_engine.h"

#include <algorithm>
#include <limits>

#include "framing/control_chars.h"
#include "framing/display.h"
#include "runner/asked_value.h"
#include "runner/verdict_text.h"
#include "verdict/measurement_text.h"

namespace kestrova {

namespace {

// The "got" text of a failure keeps at most this much: enough to see what came, bounded so a
// flood cannot grow a step's record.
constexpr std::size_t kGotLimit = 400;
constexpr std::string_view kDecodedPrefix = "Decoded response -> ";

std::string hexBytes(std::string_view bytes) {
    return HexText(bytes, kGotLimit / 3);
}

// The pane's forms (kept as the window has always shown them).
std::string shownLine(std::string_view line) {
    while (!line.empty() && (line.back() == LF || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return FormatForDisplay(line, 0);
}

std::string frameWithHex(const std::string& frame) {
    return FormatForDisplay(frame, 0) + " [" + hexBytes(frame) + "]";
}

std::string bytesGot(const std::string& bytes) {
    return PrintableForm(bytes.substr(0, kGotLimit)) + " [" + hexBytes(bytes) + "]";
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

// Operations one call of process() takes at most before it lets its driver's loop run.
constexpr int kProcessRounds = 10'000;

double seconds(int ms) {
    return static_cast<double>(ms) / 1000.0;
}

} // namespace

RunEngine::RunEngine(const Script& script, ScriptLineSource& lines, RunOptions options)
    : script_(script), cursor_(script, lines), options_(options), rx_(rxBuffer_) {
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
    if (state_ == State::Closing) {
        finishRun(now, false, {}); // every step is done: nothing was cut short
        return;
    }
    if (step_ && !verdictGiven_) {
        interrupting_ = true;
        fail(now, StoppedText(reason), {}, {});
    }
    finishRun(now, true, reason);
    summary_.interrupted = true;
}

bool RunEngine::waitsForPort() const {
    return step_ && step_->waitPortSeconds > 0 && !portGone_ &&
           (state_ == State::Step || state_ == State::WaitGone || state_ == State::Drain);
}

void RunEngine::portGone(double now) {
    if (!waitsForPort()) {
        return;
    }
    portGone_ = true;
    portGoneAt_ = now;
    rx_.clear();
    state_ = State::WaitBack;
}

void RunEngine::portBack(double now) {
    if (state_ != State::WaitBack) {
        return;
    }
    rx_.clear();
    pass(now); // unless the step failed before its port went
    state_ = State::Idle;
    process(now);
}

void RunEngine::writeStalled(double now) {
    if (state_ != State::Step || !step_ || verdictGiven_ || !step_->prompt.empty() ||
        now < sentAt_ + seconds(step_->timeoutMs)) {
        return;
    }
    fail(now, "the device is not taking bytes", "the command to go out", gotSoFar());
    process(now);
}

std::optional<std::string> RunEngine::pendingPrompt() const {
    if (state_ != State::Step || !step_ || step_->prompt.empty() || verdictGiven_) {
        return std::nullopt;
    }
    return askProblem_.empty() ? step_->prompt : step_->prompt + " (" + askProblem_ + ")";
}

bool RunEngine::pendingAsksValue() const {
    return pendingPrompt() && !step_->askName.empty();
}

void RunEngine::answerValue(const std::string& typed, double now) {
    if (!pendingAsksValue()) {
        return;
    }
    const std::string value = TypedValue(typed);
    askProblem_ = AskedValueProblem(step_->askPattern, value);
    if (!askProblem_.empty()) {
        return; // asked again (pendingPrompt says why)
    }
    captured_ = {{step_->askName, value}};
    if (const std::optional<std::string> conflict = labelConflict()) {
        captured_.clear(); // the identity keeps the unit's own word
        fail(now, *conflict, {}, {});
    } else {
        pass(now);
    }
    process(now);
}

// A value under a name the unit answered and the operator gave both: they must agree.
std::optional<std::string> RunEngine::labelConflict() const {
    const bool asked = !step_->askName.empty();
    for (const Captured& value : captured_) {
        const std::optional<std::string> other =
            IdentityValue(asked ? answered_ : labels_, value.name);
        const std::string& label = asked ? value.value : other.value_or("");
        const std::string& unit = asked ? other.value_or("") : value.value;
        if (other && LabelConflict(label, unit)) {
            return LabelConflict(label, unit);
        }
    }
    return std::nullopt;
}

void RunEngine::answerPrompt(OperatorAnswer answer, double now) {
    if (!pendingPrompt() || (pendingAsksValue() && answer != OperatorAnswer::NoOperator)) {
        return;
    }
    if (answer == OperatorAnswer::Pass) {
        pass(now);
    } else if (answer == OperatorAnswer::Fail) {
        fail(now, "the operator answered fail", {}, {});
    } else {
        // Not the device's answer: an error of the run, never a pass.
        interrupting_ = true;
        fail(now, "no operator to answer", {}, {});
        interrupting_ = false;
    }
    process(now);
}

std::vector<RunEvent> RunEngine::takeEvents() {
    std::vector<RunEvent> out;
    out.swap(events_);
    return out;
}

void RunEngine::write(RunEvent::Kind kind, std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (!events_.empty() && events_.back().kind == kind && kind != RunEvent::Kind::Command) {
        events_.back().bytes.append(bytes);
        return;
    }
    RunEvent event;
    event.kind = kind;
    event.bytes = std::string(bytes);
    events_.push_back(std::move(event));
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
    case State::WaitGone:
        consider(sentAt_ + step_->waitPortSeconds);
        break;
    case State::WaitBack:
        consider(portGoneAt_ + step_->waitPortSeconds);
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
    case State::Closing:
        consider(drainLimit_);
        break;
    case State::Idle:
        if (!started_) {
            return std::nullopt;
        }
        if (!held_) {
            consider(0.0); // between operations: due at once
        }
        break;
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
           missingMeasure(step_->measures, measured_) == nullptr &&
           (acked_ || (step_->udv && matched_ > 0));
}

double RunEngine::quietSince() const {
    return std::max({lastItemAt_, rx_.empty() ? 0.0 : rx_.lastByteAt(), drainSince_});
}

// Takes every item the buffer holds, then looks at the clock, and moves on to the next step
// as often as steps end, so one call leaves the run waiting for bytes or time.
void RunEngine::process(double now) {
    // Bounded, so a script of nothing but zero pauses gives the event loop (and a stop) its
    // turn; the run goes on at the next tick, due at once (nextDeadline).
    for (int guard = 0; guard < kProcessRounds && state_ != State::Done; ++guard) {
        const bool udv = step_ && step_->udv;
        RxTake take = udv ? rx_.takeLine(now) : rx_.takeFramed(now);
        if (!take.junk.empty()) {
            write(RunEvent::Kind::Dropped, take.junk);
            if (state_ == State::Drain) {
                lastItemAt_ = now; // the rest of a given-up answer keeps the line busy
            }
            if (state_ == State::Step && step_->prompt.empty()) {
                fail(now,
                     std::to_string(take.junk.size()) + " stray byte" +
                         (take.junk.size() == 1 ? "" : "s") + " on the line",
                     "nothing before the answer",
                     {"[" + hexBytes(take.junk) + "]", "[" + hexBytes(take.junk) + "]"});
            }
        }
        if (take.item) {
            if (take.item->kind == RxItemKind::Frame) {
                // Before anything else, as the window does.
                write(RunEvent::Kind::Write, std::string_view(&take.item->reply, 1));
            } else if (take.item->kind == RxItemKind::Dropped) {
                write(RunEvent::Kind::Dropped, take.item->bytes);
            }
            if (state_ == State::Step) {
                onItem(*take.item, now);
            } else if (state_ == State::Drain || state_ == State::WaitGone ||
                       state_ == State::Closing) {
                lastItemAt_ = now;
                eotThisStep_ = eotThisStep_ || take.item->kind == RxItemKind::Eot;
            }
        }
        if (state_ != State::Done) {
            checkTimes(now);
        }
        if (state_ == State::Idle && !held_) {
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
    case State::Step:
        checkStepTimes(now);
        return;
    case State::WaitGone:
        if (now >= sentAt_ + step_->waitPortSeconds) {
            fail(now,
                 "the port did not go away within " + std::to_string(step_->waitPortSeconds) +
                     " s (did the command restart the device?)",
                 "the port to go away and come back", gotSoFar());
        }
        return;
    case State::WaitBack:
        if (now >= portGoneAt_ + step_->waitPortSeconds) {
            const std::string reason = "the port did not come back within " +
                                       std::to_string(step_->waitPortSeconds) + " s";
            fail(now, reason, "the port back", {"nothing", "nothing"}); // unless it failed before
            if (state_ != State::Done) {
                finishRun(now, true, reason);
            }
        }
        return;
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
    case State::Closing:
        if (eotThisStep_ || now >= drainLimit_) {
            finishRun(now, false, {});
        }
        return;
    case State::Idle:
    case State::Done:
        return;
    }
}

void RunEngine::endOfSteps(double now) {
    const bool eotOwed = step_ && !step_->udv && siFrameThisStep_ && !eotThisStep_;
    if (!eotOwed) {
        finishRun(now, false, {});
        return;
    }
    // Bounded as the step was: a device that never sends it holds the end no longer.
    state_ = State::Closing;
    drainLimit_ = std::max(now, sentAt_ + seconds(step_->timeoutMs));
}

void RunEngine::checkStepTimes(double now) {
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
    if (!rx_.empty()) {
        halfAnswer(now, within);
        return;
    }
    const Got got = gotSoFar();
    const CaptureRule* missing = MissingCapture(step_->captures, captured_);
    const MeasureRule* noNumber = missingMeasure(step_->measures, measured_);
    const bool answered = matched_ >= step_->responses.size() && (acked_ || matched_ > 0);
    if (step_->answer == AnswerExpect::Silence || waitsForQuiet()) {
        pass(now);
    } else if (missing != nullptr && answered) {
        fail(now, "nothing to capture as " + missing->name + within, missing->pattern, got);
    } else if (noNumber != nullptr && answered) {
        failNoNumber(now, *noNumber);
    } else if (step_->udv) {
        fail(now, "no answer line" + within, expectedResponseText(), got);
    } else if (!acked_) {
        fail(now, "no " + std::string(step_->answer == AnswerExpect::Nak ? "NAK" : "ACK") + within,
             step_->answer == AnswerExpect::Nak ? "NAK" : "ACK", got);
    } else if (matched_ < step_->responses.size()) {
        fail(now, "no response" + within, expectedResponseText(), got);
    } else {
        fail(now, "no EOT" + within, "EOT", got);
    }
}

// The step's time is up while part of an answer is still in the buffer: the step never passes
// on half an answer. The part is given up here, so the trace shows it dropped, and the line
// is drained until the rest of it has come and gone, so the next step starts clean.
void RunEngine::halfAnswer(double now, const std::string& within) {
    const std::string part = rx_.buffer();
    rx_.clear();
    write(RunEvent::Kind::Dropped, part);
    noteGot(FormatForDisplay(part, 0), AsPattern(MatchText(part)));
    const std::string expected = step_->answer == AnswerExpect::Silence ? "silence"
                                 : !acked_ && !step_->udv              ? "ACK"
                                                                       : expectedResponseText();
    fail(now, "answer not complete" + within, expected,
         {got_ + " [" + hexBytes(part) + "]", gotShown_ + " [" + hexBytes(part) + "]"});
    if (state_ == State::Drain) {
        drainQuietMs_ = std::max(drainQuietMs_, static_cast<int>(kPartialFrameTimeoutSeconds * 1000));
        drainLimit_ = std::max(drainLimit_, now + kPartialFrameTimeoutSeconds);
    }
}

void RunEngine::advance(double now) {
    while (state_ == State::Idle) {
        std::optional<ScriptOp> op = cursor_.next();
        if (!op) {
            if (!cursor_.error().empty()) {
                finishRun(now, true, cursor_.error());
                summary_.interrupted = true;
                return;
            }
            // A pass that sent nothing would only repeat itself.
            if (++pass_ >= options_.repeat || commandsThisPass_ == 0) {
                endOfSteps(now);
                return;
            }
            commandsThisPass_ = 0;
            cursor_.rewind();
            continue;
        }
        if (op->kind == ScriptOp::Kind::Pause) {
            pauseUntil_ = now + seconds(op->pauseMs);
            state_ = State::Pause;
        } else {
            ++commandsThisPass_;
            beginStep(std::move(op->step), now);
        }
    }
}

void RunEngine::beginStep(ScriptStep step, double now) {
    // A framed exchange that ended on a response may still be closed by the device's EOT.
    eotOwed_ = step_ && !step_->udv && framesThisStep_ > 0 && !eotThisStep_;
    framesThisStep_ = 0;
    siFrameThisStep_ = false;
    eotThisStep_ = false;
    step_ = std::move(step);
    state_ = State::Step;
    verdictGiven_ = false;
    sentAt_ = now;
    lastItemAt_ = now;
    drainSince_ = 0.0;
    acked_ = false;
    matched_ = 0;
    portGone_ = false;
    got_.clear();
    gotShown_.clear();
    captured_.clear();
    measured_.clear();
    lastDecoded_ = {};
    askProblem_.clear();
    if (!step_->prompt.empty()) {
        // The step begins, but nothing goes out: it is asked through pendingPrompt().
        RunEvent begins;
        begins.kind = RunEvent::Kind::Command;
        events_.push_back(std::move(begins));
        return;
    }
    write(RunEvent::Kind::Command, step_->frame);
}

void RunEngine::noteGot(const std::string& pane, const std::string& shown) {
    const auto add = [](std::string& list, const std::string& text) {
        if (list.size() >= kGotLimit) {
            return;
        }
        if (!list.empty()) {
            list += ", ";
        }
        list += text.substr(0, kGotLimit - std::min(kGotLimit, list.size()));
    };
    add(got_, pane);
    add(gotShown_, shown);
}

RunEngine::Got RunEngine::gotSoFar() const {
    return {got_.empty() ? "nothing" : got_, gotShown_.empty() ? "nothing" : gotShown_};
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
        Got got;
        if (item.kind == RxItemKind::Frame) {
            got = {frameWithHex(item.bytes), FrameGotText(item.bytes)};
        } else if (item.kind == RxItemKind::Line) {
            got = {frameWithHex(item.bytes), LineGotText(item.bytes)};
        } else if (item.kind == RxItemKind::Dropped) {
            got = {frameWithHex(item.bytes), bytesGot(item.bytes)};
        } else {
            got = {itemName(item.kind), itemName(item.kind)};
        }
        fail(now, "an answer came where none was expected", "silence", got);
        return;
    }
    if (step_->udv) {
        onLineItem(item, now);
        return;
    }
    switch (item.kind) {
    case RxItemKind::Ack:
        eotOwed_ = false;
        noteGot("ACK", "ACK");
        if (step_->answer == AnswerExpect::Nak) {
            fail(now, "the device took the command", "NAK", gotSoFar());
        } else if (!acked_) {
            acked_ = true;
            if (waitsForQuiet() && step_->quietMs == 0) {
                pass(now);
            }
        }
        return;
    case RxItemKind::Nak:
        noteGot("NAK", "NAK");
        if (step_->answer == AnswerExpect::Nak && !acked_) {
            pass(now);
        } else {
            fail(now, "the device refused the command", "ACK", gotSoFar());
        }
        return;
    case RxItemKind::Eot:
        if (!acked_ && eotOwed_) {
            // The close of the exchange before, which passed on its response: its EOT, not
            // this command's answer.
            eotOwed_ = false;
            return;
        }
        noteGot("EOT", "EOT");
        eotThisStep_ = true;
        if (!acked_) {
            fail(now, "EOT before the ACK", "ACK", gotSoFar());
        } else if (matched_ < step_->responses.size()) {
            fail(now, "EOT before the expected response", expectedResponseText(), gotSoFar());
        } else {
            pass(now); // the exchange is over
        }
        return;
    case RxItemKind::Frame:
        onFrameItem(item, now);
        return;
    case RxItemKind::Dropped:
        fail(now, DroppedLineText(item), step_->responses.empty() ? "" : expectedResponseText(),
             {frameWithHex(item.bytes), bytesGot(item.bytes)});
        return;
    case RxItemKind::Line:
        return; // not in the framed dialect
    }
}

void RunEngine::onFrameItem(const RxItem& item, double now) {
    ++framesThisStep_;
    siFrameThisStep_ = siFrameThisStep_ || (!item.bytes.empty() && item.bytes.front() == SI);
    noteGot(FormatForDisplay(item.bytes, 0),
            AsPattern(FrameMatchText(item.bytes)) + " (" + LrcVerdictText(item.bytes) + ")");
    const Got frame{frameWithHex(item.bytes), FrameGotText(item.bytes)};
    if (!item.lrcValid) {
        fail(now, "response frame with a wrong LRC (NAK sent)", "a good LRC", frame);
        return;
    }
    if (step_->answer == AnswerExpect::Nak) {
        fail(now, "a response came where a NAK was expected", "NAK", frame);
        return;
    }
    if (!acked_) {
        // Most often the late answer to the command before, which passed on a quiet time
        // shorter than the device takes.
        fail(now, "a response came before the ACK (late answer to an earlier command?)", "ACK",
             frame);
        return;
    }
    ApplyCaptures(
        step_->captures, false, FrameMatchText(item.bytes),
        [&item] { return MatchText(decodedExplanation(item)); }, captured_);
    if (!step_->measures.empty()) {
        std::optional<std::string> decoded;
        const auto explanation = [&] {
            if (!decoded) {
                decoded = decodedExplanation(item);
                lastDecoded_ = {"decoded \"" + *decoded + "\" from " + FormatForDisplay(item.bytes, 0),
                                "decoded \"" + AsPattern(MatchText(*decoded)) + "\" from " +
                                    FrameGotText(item.bytes)};
            }
            return MatchText(*decoded);
        };
        applyMeasures(step_->measures, false, FrameMatchText(item.bytes), explanation, measured_);
        if (missingMeasure(step_->measures, measured_) != nullptr) {
            explanation(); // kept for the failure that may say the number was not there
        }
    }
    if (matched_ >= step_->responses.size()) {
        return; // more than asked for: taken, checked, answered
    }
    const ResponseExpect& want = step_->responses[matched_];
    if (want.shown && !MatchesPattern(*want.shown, FrameMatchText(item.bytes))) {
        fail(now, "the response differs", *want.shown, frame,
             FramePatternHint(*want.shown, item.bytes));
        return;
    }
    if (want.decoded) {
        const std::string decoded = decodedExplanation(item);
        const std::string printable = MatchText(decoded);
        if (!MatchesPattern(*want.decoded, printable)) {
            fail(now, "the decoded response differs", "decoded \"" + *want.decoded + "\"",
                 {"decoded \"" + decoded + "\" from " + FormatForDisplay(item.bytes, 0),
                  "decoded \"" + AsPattern(printable) + "\" from " + FrameGotText(item.bytes)});
            return;
        }
    }
    if (++matched_ == step_->responses.size() && !step_->expectEot) {
        pass(now);
    }
}

void RunEngine::onLineItem(const RxItem& item, double now) {
    const std::string shown = shownLine(item.bytes);
    noteGot(shown, AsPattern(LineMatchText(item.bytes)));
    if (item.kind != RxItemKind::Line) {
        return; // ACK and friends mean nothing on the line dialect
    }
    ApplyCaptures(step_->captures, true, LineMatchText(item.bytes), {}, captured_);
    applyMeasures(step_->measures, true, LineMatchText(item.bytes), {}, measured_);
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
    if (want.shown && !MatchesPattern(*want.shown, LineMatchText(item.bytes))) {
        fail(now, "the answer line differs", *want.shown,
             {shown + " [" + hexBytes(item.bytes) + "]", LineGotText(item.bytes)},
             LinePatternHint(*want.shown, item.bytes));
        return;
    }
    if (++matched_ == step_->responses.size()) {
        pass(now);
    }
}

void RunEngine::pass(double now) {
    if (verdictGiven_ || !step_) {
        return;
    }
    if (const CaptureRule* missing = MissingCapture(step_->captures, captured_)) {
        fail(now, "nothing to capture as " + missing->name, missing->pattern, gotSoFar());
        return;
    }
    if (step_->askName.empty()) {
        if (const std::optional<std::string> conflict = labelConflict()) {
            fail(now, *conflict, {}, gotSoFar());
            return;
        }
    }
    if (const MeasureRule* noNumber = missingMeasure(step_->measures, measured_)) {
        failNoNumber(now, *noNumber);
        return;
    }
    // Answer complete: the last thing the device sent for this command.
    addTimeMeasures(step_->measures, (lastItemAt_ - sentAt_) * 1000.0, measured_);
    if (const std::string breaches = breachesText(measured_); !breaches.empty()) {
        fail(now, breaches, {}, gotSoFar());
        return;
    }
    if (step_->waitPortSeconds > 0 && !portGone_) {
        // The answers are in; the step is over when the device has restarted.
        state_ = State::WaitGone;
        return;
    }
    StepResult result;
    result.verdict = StepVerdict::Pass;
    finishStep(std::move(result), now);
    state_ = State::Idle;
}

// As an expectation of the same answer would fail: what the pattern wanted, and what came.
void RunEngine::failNoNumber(double now, const MeasureRule& missing) {
    switch (missing.source) {
    case MeasureSource::Decoded:
        fail(now, "the decoded response differs", "decoded \"" + missing.pattern + "\"",
             lastDecoded_.pane.empty() ? gotSoFar() : lastDecoded_);
        return;
    case MeasureSource::Line:
        fail(now, "the answer line differs", missing.pattern, gotSoFar());
        return;
    case MeasureSource::Response:
    case MeasureSource::Time:
        fail(now, "the response differs", missing.pattern, gotSoFar());
        return;
    }
}

void RunEngine::fail(double now, std::string reason, std::string expected, Got got,
                     std::string hint) {
    if (verdictGiven_ || !step_) {
        return;
    }
    StepResult result;
    // Not judged on the device's answer (a stop, a lost port, no operator): an error.
    result.verdict = interrupting_ ? StepVerdict::Error : StepVerdict::Fail;
    result.reason = std::move(reason);
    result.expected = std::move(expected);
    result.got = std::move(got.pane);
    result.gotShown = std::move(got.shown);
    result.hint = std::move(hint);
    const bool gone = state_ == State::WaitBack || portGone_;
    finishStep(std::move(result), now);
    if (options_.stopOnFail) {
        finishRun(now, true, "stopped at the first failure");
        return;
    }
    if (gone) {
        state_ = State::WaitBack; // nothing to drain; the port is still awaited
        return;
    }
    // What the device still sends for this command must not count against the next one:
    // wait until the line is quiet, answering frames meanwhile.
    state_ = State::Drain;
    drainSince_ = now;
    drainQuietMs_ = std::max(step_->quietMs, 50);
    drainLimit_ = now + seconds(step_->timeoutMs);
}

void RunEngine::finishStep(StepResult result, double now) {
    const ScriptStep& step = *step_;
    verdictGiven_ = true;
    result.index = stepsDone() + 1;
    result.total = summary_.planned;
    result.fileName = script_.fileName;
    result.line = step.line;
    result.command = step.text;
    result.name = step.name;
    result.advice = step.advice;
    result.elapsedMs = (now - sentAt_) * 1000.0;
    MergeIdentity(step.askName.empty() ? answered_ : labels_, captured_);
    result.captured = std::move(captured_);
    captured_.clear();
    // In the script's order, whichever answer brought each.
    const auto order = [&step](const Measurement& m) {
        return std::find_if(step.measures.begin(), step.measures.end(),
                            [&m](const MeasureRule& rule) { return rule.name == m.name; }) -
               step.measures.begin();
    };
    std::stable_sort(measured_.begin(), measured_.end(),
                     [&order](const Measurement& a, const Measurement& b) {
                         return order(a) < order(b);
                     });
    result.measurements = std::move(measured_);
    measured_.clear();
    if (!holdName_.empty() && !holdDone_ &&
        std::any_of(result.captured.begin(), result.captured.end(),
                    [this](const Captured& value) { return value.name == holdName_; })) {
        holdDone_ = true;
        held_ = true;
    }
    askProblem_.clear();
    summary_.counts.add(result.verdict);
    if (result.verdict != StepVerdict::Pass) {
        if (summary_.failures.size() < kKeptFailures) {
            summary_.failures.push_back(result);
        }
    }
    RunEvent event;
    event.kind = RunEvent::Kind::Result;
    event.result = std::move(result);
    events_.push_back(std::move(event));
}

void RunEngine::finishRun(double now, bool stopped, const std::string& reason) {
    state_ = State::Done;
    summary_.stopped = stopped;
    summary_.stopReason = reason;
    summary_.elapsedMs = (now - startedAt_) * 1000.0;
}

void RunEngine::release(double now) {
    if (!held_) {
        return;
    }
    held_ = false;
    process(now);
}

void RunEngine::refuse(double now, const std::string& reason) {
    if (!held_ || state_ == State::Done) {
        return;
    }
    held_ = false;
    finishRun(now, true, reason);
}

void RunEngine::forEachStepNotRun(const std::function<bool(const ScriptStep&)>& visit) {
    if (state_ != State::Done) {
        return;
    }
    std::uint64_t commands = commandsThisPass_;
    // A stopped run of a billion empty repeats must not walk them all to find no step.
    for (std::uint64_t examined = 0; examined < kMaxOpsExamined; ++examined) {
        std::optional<ScriptOp> op = cursor_.nextStep();
        if (!op) {
            if (!cursor_.error().empty() || ++pass_ >= options_.repeat || commands == 0) {
                return;
            }
            commands = 0;
            cursor_.rewind();
            continue;
        }
        if (op->kind == ScriptOp::Kind::Command) {
            ++commands;
            if (!visit(op->step)) {
                return;
            }
        }
    }
}

} // namespace kestrova
