/*
 * Turns script lines, one at a time, into commands, questions, pauses and repeat marks.
 * Expectations, names and advice gather in state_.pending until the next command or question takes
 * them, while timeout, quiet, framing and dialect stay in force for the lines after. The framing
 * mode also carries over from command to command, so lines must be parsed in file order, with
 * finish() called after the last to report expectations still waiting. An error goes to the sink
 * and parsing continues, so one walk can report many.
 */
#include "runner/script_parser.h"

#include <charconv>

#include "commands/catalogue.h"
#include "framing/control_chars.h"
#include "framing/display.h"
#include "framing/frame_builder.h"
#include "runner/asked_value.h"

namespace kestrova {

namespace {

constexpr std::string_view kDirectiveMark = ";@";
constexpr char kCommentMark = ';';
constexpr std::uint64_t kMaxRepeat = 1'000'000'000;
// One day, 86,400,000 ms, which fits a 32-bit int.
constexpr int kMaxMs = 24 * 60 * 60 * 1000;
constexpr int kMaxWaitPortSeconds = 24 * 60 * 60;
constexpr std::size_t kQuotedLimit = 60;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Changes only A to Z, whatever the locale, and keeps the length, which directive() relies on when
// it cuts a word off by its size.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// First word and the rest, blanks between them removed.
std::pair<std::string, std::string_view> splitWord(std::string_view text) {
    text = trimmed(text);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end])) {
        ++end;
    }
    return {lowerAscii(text.substr(0, end)), trimmed(text.substr(end))};
}

// The whole text must be one number within the limits. from_chars takes no leading blank or plus
// sign and reports overflow, and the test on the end pointer refuses a tail: "1500" gives 1500,
// "1500ms" and "1.5" give nothing.
template <typename Number>
std::optional<Number> parseCount(std::string_view text, Number low, Number high) {
    Number value{};
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::string notText(std::string_view rest) {
    return ", not " + QuotedForMessage(rest);
}

} // namespace

std::string QuotedForMessage(std::string_view text) {
    // The limit counts bytes before conversion, so the quoted form can be longer than 60
    // characters: one STX byte prints as "<STX>".
    const bool cut = text.size() > kQuotedLimit;
    return "\"" + PrintableForm(text.substr(0, kQuotedLimit)) + (cut ? "...\"" : "\"");
}

ScriptLineParser::ScriptLineParser(const ScriptStart& start, ErrorSink errors)
    : errors_(std::move(errors)) {
    state_.headerMode = start.headerMode;
    state_.udv = start.udv;
}

void ScriptLineParser::error(int line, std::string message) {
    // An empty sink drops the message; parsing and its state go on the same.
    if (errors_) {
        errors_(line, std::move(message));
    }
}

ParsedLine ScriptLineParser::parse(std::string_view text, int number) {
    lineNumber_ = number;
    ParsedLine out;
    const std::string_view content = trimmed(text);
    if (content.empty()) {
        return out; // blank: nothing to send (the window's reader skips empty lines too)
    }
    // Must come before the comment test, since a directive also begins with ";" and would be
    // skipped as a comment.
    if (content.substr(0, kDirectiveMark.size()) == kDirectiveMark) {
        directive(content.substr(kDirectiveMark.size()), out);
        return out;
    }
    if (content.front() == kCommentMark) {
        return out;
    }
    // Gets the line untrimmed, because blanks around a command belong to its text; trimming served
    // only to tell the kind of line.
    command(text, out);
    return out;
}

// The error names the line where the waiting began, not the last line. Lines count from 1, so 0
// means nothing waits.
void ScriptLineParser::finish() {
    if (state_.pendingLine != 0) {
        error(state_.pendingLine, "expectation with no command after it");
    }
}

// Called at both edges of a repeat block, so an expectation cannot cross into or out of it.
// Clearing the pending step keeps finish() from reporting it again.
void ScriptLineParser::dropPending() {
    if (state_.pendingLine != 0) {
        error(state_.pendingLine, "expectation with no command after it");
        state_.pending = ScriptStep{};
        state_.pendingLine = 0;
    }
}

void ScriptLineParser::markPending() {
    if (state_.pendingLine == 0) {
        state_.pendingLine = lineNumber_;
    }
}

// The line dialect sends the text as typed; the framed one as the window frames it for the
// mode in force after the catalogue has seen the text.
void ScriptLineParser::command(std::string_view text, ParsedLine& out) {
    State& s = state_;
    ScriptStep step = std::move(s.pending);
    // A move leaves plain numbers and enums as they were, so without this reset a wait-port of 30
    // seconds would also apply to the next command.
    s.pending = ScriptStep{};
    s.pendingLine = 0;
    step.text = std::string(text);
    step.line = lineNumber_;
    step.udv = s.udv;
    // These come from the running state, not from the pending step, so a timeout holds for every
    // later command until another replaces it.
    step.timeoutMs = s.timeoutMs;
    step.quietMs = s.quietMs;
    std::string bytes = step.text;
    if (s.udv) {
        // Checked here because "expect nak" does not look at the dialect itself.
        if (step.expectEot || step.answer == AnswerExpect::Nak) {
            error(lineNumber_, "ACK, NAK and EOT expectations need the framed dialect");
        }
        // The catalogue is not asked in the line dialect, so the header mode stays as it was for
        // the next framed command.
        step.frame = ConvertToSendFormat(bytes, s.headerMode, true) + LF;
    } else {
        // A fixed mode also replaces the running one. After "framing siso", a command and "framing
        // auto", the catalogue's effect on the next command starts from mode 1.
        if (s.fixedMode) {
            s.headerMode = *s.fixedMode;
        } else {
            // The window looks the entry up trimmed when it is picked from the list.
            const CommandLookup lookup = LookUpCommandText(trimmed(text), false);
            s.headerMode = ApplyModeEffect(lookup.mode, s.headerMode);
        }
        step.frame = ConvertToSendFormat(bytes, s.headerMode, false);
    }
    // A response can follow only an accepted frame, so a NAK or silence rules out everything that
    // reads one.
    if (step.answer != AnswerExpect::Ack && (!step.responses.empty() || step.expectEot ||
                                             !step.captures.empty() || !step.measures.empty())) {
        error(lineNumber_, "a command expected to be refused or unanswered cannot expect a "
                           "response");
    }
    out.kind = ParsedLine::Kind::Command;
    out.step = std::move(step);
}

void ScriptLineParser::directive(std::string_view body, ParsedLine& out) {
    State& s = state_;
    const auto [word, rest] = splitWord(body);
    if (word == "expect") {
        expect(rest);
    } else if (word == "name") {
        if (rest.empty()) {
            error(lineNumber_, "name needs a text");
        }
        // A second name before the same command replaces the first, whereas responses, captures
        // and measures add up.
        s.pending.name = std::string(rest);
        // A name waits like an expectation, so one with no command or question after it is an
        // error too.
        markPending();
    } else if (word == "advice") {
        // Read by an operator at the station when the step fails: kept as written.
        if (rest.empty()) {
            error(lineNumber_, "advice needs the text an operator reads when the step fails");
        }
        s.pending.advice = std::string(rest);
        markPending();
    } else if (word == "wait-port") {
        if (const auto seconds = parseCount<int>(rest, 1, kMaxWaitPortSeconds)) {
            s.pending.waitPortSeconds = *seconds;
        } else {
            error(lineNumber_, "wait-port needs seconds from 1 to " +
                                   std::to_string(kMaxWaitPortSeconds) + notText(rest));
        }
        markPending();
    } else if (word == "timeout") {
        // Does not mark anything as pending: it is a setting, so it may stand anywhere, even last
        // in the script.
        if (const auto ms = parseCount<int>(rest, 1, kMaxMs)) {
            s.timeoutMs = *ms;
        } else {
            error(lineNumber_,
                  "timeout needs milliseconds from 1 to " + std::to_string(kMaxMs) + notText(rest));
        }
    } else if (word == "quiet") {
        if (const auto ms = parseCount<int>(rest, 0, kMaxMs)) {
            s.quietMs = *ms;
        } else {
            error(lineNumber_,
                  "quiet needs milliseconds from 0 to " + std::to_string(kMaxMs) + notText(rest));
        }
    } else if (word == "pause") {
        // Anything pending stays so across a pause and goes to the command after it.
        if (const auto ms = parseCount<int>(rest, 0, kMaxMs)) {
            out.kind = ParsedLine::Kind::Pause;
            out.pauseMs = *ms;
        } else {
            error(lineNumber_,
                  "pause needs milliseconds from 0 to " + std::to_string(kMaxMs) + notText(rest));
        }
    } else if (word == "repeat") {
        dropPending();
        const auto count = parseCount<std::uint64_t>(rest, 1, kMaxRepeat);
        if (!count) {
            error(lineNumber_,
                  "repeat needs a count from 1 to " + std::to_string(kMaxRepeat) + notText(rest));
        }
        // A bad count still opens a block, of one pass, so that its ";@end" has a beginning to
        // match.
        out.kind = ParsedLine::Kind::RepeatBegin;
        out.count = count.value_or(1);
    } else if (word == "end") {
        if (!rest.empty()) {
            error(lineNumber_, "end takes nothing after it");
        }
        dropPending();
        out.kind = ParsedLine::Kind::RepeatEnd;
    } else if (word == "framing") {
        const std::string mode = lowerAscii(rest);
        if (mode == "auto") {
            // Only the fixed mode is dropped; the mode in force stays until a command changes it.
            s.fixedMode.reset();
        } else if (mode == "stx") {
            s.fixedMode = 0;
        } else if (mode == "siso") {
            s.fixedMode = 1;
        } else if (mode == "none") {
            s.fixedMode = 2;
        } else {
            error(lineNumber_, "framing is auto, stx, siso or none" + notText(rest));
        }
    } else if (word == "dialect") {
        const std::string name = lowerAscii(rest);
        if (name == "framed") {
            s.udv = false;
        } else if (name == "udv" || name == "line") {
            s.udv = true;
        } else {
            error(lineNumber_, "dialect is framed or udv" + notText(rest));
            // Leaves at once, so an unknown name changes no dialect and brings no second error.
            return;
        }
        // Response patterns were checked against the dialect in force when they were read, so a
        // switch here could give a frame pattern to a line command.
        if (s.pendingLine != 0) {
            error(lineNumber_, "dialect changes between an expectation and its command");
        }
    } else if (word == "capture") {
        // Cuts the directive word off by its length, so "Capture" works as well as "capture" and
        // what follows reaches the rule parser unchanged.
        std::string problem;
        // The name keeps its case: the results store is queried by it.
        const std::string_view asWritten = trimmed(body).substr(word.size());
        if (std::optional<CaptureRule> rule = ParseCaptureDirective(asWritten, s.udv, problem)) {
            s.pending.captures.push_back(std::move(*rule));
        } else {
            error(lineNumber_, problem);
        }
        markPending();
    } else if (word == "measure") {
        std::string problem;
        // The name and the unit keep their case.
        const std::string_view asWritten = trimmed(body).substr(word.size());
        if (std::optional<MeasureRule> rule = parseMeasureDirective(asWritten, s.udv, problem)) {
            // Names are compared with their case and only among the measures waiting for this
            // command; the same name on another command is not looked at here.
            for (const MeasureRule& other : s.pending.measures) {
                if (other.name == rule->name) {
                    error(lineNumber_, "measure " + QuotedForMessage(rule->name) +
                                           " is measured twice for one command");
                }
            }
            s.pending.measures.push_back(std::move(*rule));
        } else {
            error(lineNumber_, problem);
        }
        markPending();
    } else if (word == "prompt") {
        prompt(rest, out);
    } else if (word == "ask") {
        // The name keeps its case, as a captured one's does.
        ask(trimmed(body).substr(word.size()), out);
    } else if (word.empty()) {
        error(lineNumber_, "directive missing after \";@\"");
    } else {
        error(lineNumber_, "unknown directive " + QuotedForMessage(word) +
                               " (expect, name, advice, timeout, quiet, pause, repeat, end, "
                               "wait-port, framing, dialect, capture, measure, prompt, ask)");
    }
}

// An operator check is a step of its own: counted and reported, but nothing goes out.
void ScriptLineParser::prompt(std::string_view rest, ParsedLine& out) {
    if (rest.empty()) {
        error(lineNumber_, "prompt needs the question for the operator");
    }
    // The frame stays empty; text is filled so that the step has something to show where a command
    // would stand.
    ScriptStep step = questionStep(rest, out);
    step.text = "prompt: " + step.prompt;
    out.step = std::move(step);
}

// A value asked of the operator is a step like a check: its answer is the value, not a verdict.
void ScriptLineParser::ask(std::string_view rest, ParsedLine& out) {
    std::string problem;
    const std::optional<AskRule> rule = ParseAskDirective(rest, problem);
    if (!rule) {
        error(lineNumber_, problem);
    }
    // Without a valid rule the raw text serves as the question, so the step is still formed and
    // the pending directives are still used up.
    ScriptStep step = questionStep(rule ? std::string_view(rule->question) : rest, out);
    if (rule) {
        // questionStep has put the question through PrintableForm once more; this restores the
        // form the rule gave.
        step.prompt = rule->question; // printable already
        step.askName = rule->name;
        step.askPattern = rule->pattern;
    }
    step.text = "ask " + step.askName + ": " + step.prompt;
    out.step = std::move(step);
}

// What a check and an ask share: no command, so no expectation may wait for one, and
// ";@name" names it as it names a command.
ScriptStep ScriptLineParser::questionStep(std::string_view question, ParsedLine& out) {
    const ScriptStep& waiting = state_.pending;
    // Name and advice are not tested, since the question takes them over; the rest needs an
    // exchange with the device.
    if (!waiting.responses.empty() || waiting.answer != AnswerExpect::Ack || waiting.expectEot ||
        !waiting.captures.empty() || !waiting.measures.empty() || waiting.waitPortSeconds != 0) {
        error(state_.pendingLine, "expectation with no command after it (a question sends none)");
    }
    ScriptStep step;
    step.name = std::move(state_.pending.name);
    step.advice = std::move(state_.pending.advice);
    // Also discards expectations just reported, so they neither reach the next command nor bring
    // another error. The name and advice must be moved out before this.
    state_.pending = ScriptStep{};
    state_.pendingLine = 0;
    step.prompt = PrintableForm(question);
    step.line = lineNumber_;
    step.udv = state_.udv;
    out.kind = ParsedLine::Kind::Command;
    return step;
}

void ScriptLineParser::expect(std::string_view rest) {
    State& s = state_;
    const auto [what, argument] = splitWord(rest);
    // The two names are captured through initialisers because C++17 does not let a lambda capture
    // structured bindings directly.
    const auto needsNoArgument = [&, &what = what, &argument = argument] {
        if (!argument.empty()) {
            error(lineNumber_, "expect " + what + " takes nothing after it");
        }
    };
    if (what == "ack") {
        needsNoArgument();
        // Ack, nak and silence share one field, so the last one before the command wins.
        s.pending.answer = AnswerExpect::Ack;
    } else if (what == "nak") {
        needsNoArgument();
        s.pending.answer = AnswerExpect::Nak;
    } else if (what == "silence" || what == "nothing") {
        needsNoArgument();
        s.pending.answer = AnswerExpect::Silence;
    } else if (what == "eot") {
        needsNoArgument();
        if (s.udv) {
            error(lineNumber_, "expect eot needs the framed dialect");
        }
        s.pending.expectEot = true;
    } else if (what == "response" || what == "line") {
        // Both sides are equal for the right pairs, "line" with the line dialect and "response"
        // with the framed one; either mismatch makes them differ.
        if ((what == "line") != s.udv) {
            error(lineNumber_, s.udv ? "the line dialect expects lines: use expect line"
                                     : "the framed dialect expects frames: use expect "
                                       "response");
        }
        if (argument.empty()) {
            error(lineNumber_, "expect " + what + " needs a pattern");
        }
        ResponseExpect response;
        // Answers are matched in printable form, so the pattern is converted too: an STX byte
        // typed into the script becomes "<STX>" and matches the same text.
        response.shown = PrintableForm(argument);
        s.pending.responses.push_back(std::move(response));
    } else if (what == "decoded") {
        if (argument.empty()) {
            error(lineNumber_, "expect decoded needs a pattern");
        }
        // Joins the latest response unless that already has a decoded pattern. Response A, decoded
        // B, decoded C become two expected answers: A with B, then one with C alone. Decoded B
        // written before response A also makes two, because a response line starts a new entry.
        if (s.pending.responses.empty() || s.pending.responses.back().decoded) {
            s.pending.responses.emplace_back();
        }
        s.pending.responses.back().decoded = PrintableForm(argument);
    } else {
        error(lineNumber_, "expect what? " + QuotedForMessage(what) +
                               " is none of ack, nak, silence, response, line, decoded, eot");
    }
    // Reached after an error as well, so a rejected expectation still counts as waiting and is
    // reported again if no command follows.
    markPending();
}

} // namespace kestrova
