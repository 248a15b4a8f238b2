#include "runner/script.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "commands/catalogue.h"
#include "framing/control_chars.h"
#include "framing/frame_builder.h"

namespace kestrova {

namespace {

constexpr std::string_view kDirectiveMark = ";@";
constexpr char kCommentMark = ';';
constexpr std::uint64_t kMaxRepeat = 1'000'000'000;
constexpr int kMaxMs = 24 * 60 * 60 * 1000;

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

std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return a * b;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The line dialect sends the text as typed; the framed one as the window frames it for the
// mode in force after the catalogue has seen the text.
class Parser {
public:
    Parser(const std::string& fileName, const ScriptStart& start)
        : fileName_(fileName), headerMode_(start.headerMode), udv_(start.udv) {
        script_.fileName = fileName;
    }

    void line(std::string_view text, int number) {
        lineNumber_ = number;
        const std::string_view content = trimmed(text);
        if (content.empty()) {
            return; // blank: nothing to send (the window's reader skips empty lines too)
        }
        if (content.substr(0, kDirectiveMark.size()) == kDirectiveMark) {
            directive(content.substr(kDirectiveMark.size()));
            return;
        }
        if (content.front() == kCommentMark) {
            return;
        }
        command(text);
    }

    ScriptParse finish() {
        for (const OpenLoop& loop : loops_) {
            error(loop.line, "repeat without a matching end");
        }
        if (pendingLine_ != 0) {
            error(pendingLine_, "expectation with no command after it");
        }
        if (script_.steps.empty() && errors_.empty()) {
            error(0, "no command to send");
        }
        script_.stepCount = stepCount_.front();
        ScriptParse result;
        result.errors = std::move(errors_);
        if (result.errors.empty()) {
            result.script = std::move(script_);
        }
        return result;
    }

private:
    struct OpenLoop {
        std::size_t op;
        int line;
        std::uint64_t count;
        bool hasWork;
    };

    void error(int line, std::string message) {
        errors_.push_back({fileName_, line, std::move(message)});
    }

    void command(std::string_view text) {
        ScriptStep step = std::move(pending_);
        pending_ = ScriptStep{};
        pendingLine_ = 0;
        step.text = std::string(text);
        step.line = lineNumber_;
        step.udv = udv_;
        step.timeoutMs = timeoutMs_;
        step.quietMs = quietMs_;
        std::string bytes = step.text;
        if (udv_) {
            if (step.expectEot || step.answer == AnswerExpect::Nak) {
                error(lineNumber_, "ACK, NAK and EOT expectations need the framed dialect");
            }
            step.frame = ConvertToSendFormat(bytes, headerMode_, true) + LF;
        } else {
            if (fixedMode_) {
                headerMode_ = *fixedMode_;
            } else {
                // The window looks the entry up trimmed when it is picked from the list.
                const CommandLookup lookup = LookUpCommandText(trimmed(text), false);
                headerMode_ = ApplyModeEffect(lookup.mode, headerMode_);
            }
            step.frame = ConvertToSendFormat(bytes, headerMode_, false);
        }
        if (step.answer != AnswerExpect::Ack &&
            (!step.responses.empty() || step.expectEot || !step.captures.empty())) {
            error(lineNumber_, "a command expected to be refused or unanswered cannot expect a "
                               "response");
        }
        addStep(std::move(step));
    }

    void addStep(ScriptStep step) {
        ScriptOp op;
        op.kind = ScriptOpKind::Command;
        op.step = script_.steps.size();
        script_.ops.push_back(op);
        script_.steps.push_back(std::move(step));
        countStep();
    }

    void countStep() {
        stepCount_.back() = saturatingAdd(stepCount_.back(), 1);
        for (OpenLoop& loop : loops_) {
            loop.hasWork = true;
        }
    }

    void markPending() {
        if (pendingLine_ == 0) {
            pendingLine_ = lineNumber_;
        }
    }

    void directive(std::string_view body) {
        const auto [word, rest] = splitWord(body);
        if (word == "expect") {
            expect(rest);
        } else if (word == "timeout") {
            if (const auto ms = parseCount<int>(rest, 1, kMaxMs)) {
                timeoutMs_ = *ms;
            } else {
                error(lineNumber_, "timeout needs milliseconds from 1 to " +
                                       std::to_string(kMaxMs) + ", not \"" + std::string(rest) +
                                       "\"");
            }
        } else if (word == "quiet") {
            if (const auto ms = parseCount<int>(rest, 0, kMaxMs)) {
                quietMs_ = *ms;
            } else {
                error(lineNumber_, "quiet needs milliseconds from 0 to " + std::to_string(kMaxMs) +
                                       ", not \"" + std::string(rest) + "\"");
            }
        } else if (word == "pause") {
            pause(rest);
        } else if (word == "repeat") {
            repeat(rest);
        } else if (word == "end") {
            end(rest);
        } else if (word == "framing") {
            framing(rest);
        } else if (word == "dialect") {
            dialect(rest);
        } else if (word == "capture") {
            capture(rest);
        } else if (word == "prompt") {
            prompt(rest);
        } else if (word.empty()) {
            error(lineNumber_, "directive missing after \";@\"");
        } else {
            error(lineNumber_, "unknown directive \"" + word +
                                   "\" (expect, timeout, quiet, pause, repeat, end, framing, "
                                   "dialect, capture, prompt)");
        }
    }

    void expect(std::string_view rest) {
        const auto [what, argument] = splitWord(rest);
        const auto needsNoArgument = [&] {
            if (!argument.empty()) {
                error(lineNumber_, "expect " + what + " takes nothing after it");
            }
        };
        if (what == "ack") {
            needsNoArgument();
            pending_.answer = AnswerExpect::Ack;
        } else if (what == "nak") {
            needsNoArgument();
            pending_.answer = AnswerExpect::Nak;
        } else if (what == "silence" || what == "nothing") {
            needsNoArgument();
            pending_.answer = AnswerExpect::Silence;
        } else if (what == "eot") {
            needsNoArgument();
            if (udv_) {
                error(lineNumber_, "expect eot needs the framed dialect");
            }
            pending_.expectEot = true;
        } else if (what == "response" || what == "line") {
            if ((what == "line") != udv_) {
                error(lineNumber_, udv_ ? "the line dialect expects lines: use expect line"
                                        : "the framed dialect expects frames: use expect "
                                          "response");
            }
            if (argument.empty()) {
                error(lineNumber_, "expect " + what + " needs a pattern");
            }
            ResponseExpect response;
            response.shown = std::string(argument);
            pending_.responses.push_back(std::move(response));
        } else if (what == "decoded") {
            if (argument.empty()) {
                error(lineNumber_, "expect decoded needs a pattern");
            }
            if (pending_.responses.empty() || pending_.responses.back().decoded) {
                pending_.responses.emplace_back();
            }
            pending_.responses.back().decoded = std::string(argument);
        } else {
            error(lineNumber_, "expect what? \"" + what +
                                   "\" is none of ack, nak, silence, response, line, decoded, "
                                   "eot");
        }
        markPending();
    }

    void capture(std::string_view rest) {
        std::string problem;
        if (std::optional<CaptureRule> rule = ParseCaptureDirective(rest, udv_, problem)) {
            pending_.captures.push_back(std::move(*rule));
        } else {
            error(lineNumber_, problem);
        }
        markPending();
    }

    // An operator check is a step of its own: counted, reported, but nothing goes out.
    void prompt(std::string_view rest) {
        if (rest.empty()) {
            error(lineNumber_, "prompt needs the question for the operator");
        }
        if (pendingLine_ != 0) {
            error(pendingLine_, "expectation with no command after it (a prompt sends none)");
            pending_ = ScriptStep{};
            pendingLine_ = 0;
        }
        ScriptStep step;
        step.prompt = std::string(rest);
        step.text = "prompt: " + step.prompt;
        step.line = lineNumber_;
        step.udv = udv_;
        addStep(std::move(step));
    }

    void pause(std::string_view rest) {
        const auto ms = parseCount<int>(rest, 0, kMaxMs);
        if (!ms) {
            error(lineNumber_, "pause needs milliseconds from 0 to " + std::to_string(kMaxMs) +
                                   ", not \"" + std::string(rest) + "\"");
            return;
        }
        ScriptOp op;
        op.kind = ScriptOpKind::Pause;
        op.pauseMs = *ms;
        script_.ops.push_back(op);
        for (OpenLoop& loop : loops_) {
            loop.hasWork = true;
        }
    }

    void repeat(std::string_view rest) {
        if (pendingLine_ != 0) {
            error(pendingLine_, "expectation with no command after it");
            pending_ = ScriptStep{};
            pendingLine_ = 0;
        }
        const auto count = parseCount<std::uint64_t>(rest, 1, kMaxRepeat);
        if (!count) {
            error(lineNumber_, "repeat needs a count from 1 to " + std::to_string(kMaxRepeat) +
                                   ", not \"" + std::string(rest) + "\"");
        }
        ScriptOp op;
        op.kind = ScriptOpKind::RepeatBegin;
        op.count = count.value_or(1);
        loops_.push_back({script_.ops.size(), lineNumber_, op.count, false});
        script_.ops.push_back(op);
        stepCount_.push_back(0);
    }

    void end(std::string_view rest) {
        if (!rest.empty()) {
            error(lineNumber_, "end takes nothing after it");
        }
        if (pendingLine_ != 0) {
            error(pendingLine_, "expectation with no command after it");
            pending_ = ScriptStep{};
            pendingLine_ = 0;
        }
        if (loops_.empty()) {
            error(lineNumber_, "end without a repeat");
            return;
        }
        const OpenLoop loop = loops_.back();
        loops_.pop_back();
        if (!loop.hasWork) {
            error(loop.line, "repeat block holds no command or pause");
        }
        ScriptOp op;
        op.kind = ScriptOpKind::RepeatEnd;
        op.partner = loop.op;
        script_.ops[loop.op].partner = script_.ops.size();
        script_.ops.push_back(op);
        // One level per open block above the file's own: the block's level is the last.
        const std::uint64_t inner = stepCount_.back();
        stepCount_.pop_back();
        stepCount_.back() = saturatingAdd(stepCount_.back(), saturatingMultiply(inner, loop.count));
    }

    void framing(std::string_view rest) {
        const std::string mode = lowerAscii(rest);
        if (mode == "auto") {
            fixedMode_.reset();
        } else if (mode == "stx") {
            fixedMode_ = 0;
        } else if (mode == "siso") {
            fixedMode_ = 1;
        } else if (mode == "none") {
            fixedMode_ = 2;
        } else {
            error(lineNumber_,
                  "framing is auto, stx, siso or none, not \"" + std::string(rest) + "\"");
        }
    }

    void dialect(std::string_view rest) {
        const std::string name = lowerAscii(rest);
        if (name == "framed") {
            udv_ = false;
        } else if (name == "udv" || name == "line") {
            udv_ = true;
        } else {
            error(lineNumber_, "dialect is framed or udv, not \"" + std::string(rest) + "\"");
            return;
        }
        if (pendingLine_ != 0) {
            error(lineNumber_, "dialect changes between an expectation and its command");
        }
    }

    const std::string& fileName_;
    Script script_;
    std::vector<ScriptError> errors_;
    int lineNumber_ = 0;
    std::uint8_t headerMode_;
    std::optional<std::uint8_t> fixedMode_;
    bool udv_;
    int timeoutMs_ = kDefaultStepTimeoutMs;
    int quietMs_ = kDefaultQuietMs;
    ScriptStep pending_;
    int pendingLine_ = 0;
    std::vector<OpenLoop> loops_;
    // Steps counted at each open level: the file's, then one per open repeat block.
    std::vector<std::uint64_t> stepCount_{0};
};

} // namespace

std::string ScriptError::text() const {
    std::string out = fileName;
    if (line > 0) {
        out += ':' + std::to_string(line);
    }
    return out + ": " + message;
}

ScriptParse ParseScript(std::string_view bytes, const std::string& fileName,
                        const ScriptStart& start) {
    Parser parser(fileName, start);
    int number = 1;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        parser.line(bytes.substr(pos, end - pos), number);
        ++number;
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
            bytes[end + 1] == '\n') {
            ++end; // CR LF is one line end
        }
        pos = end + 1;
    }
    return parser.finish();
}

ScriptParse ReadScriptFile(const std::string& path, const ScriptStart& start) {
    // UTF-8 names open on every system, as the settings file's do.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in.is_open()) {
        ScriptParse result;
        result.errors.push_back({path, 0, "cannot open the script file"});
        return result;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return ParseScript(bytes.str(), path, start);
}

// Greedy match with one backtrack point: the last "*" seen.
bool MatchesPattern(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::optional<std::size_t> starP;
    std::size_t starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
            continue;
        }
        if (p < pattern.size()) {
            const bool escaped = pattern[p] == '\\' && p + 1 < pattern.size();
            const char want = escaped ? pattern[p + 1] : pattern[p];
            if ((!escaped && want == '?') || want == text[t]) {
                p += escaped ? 2 : 1;
                ++t;
                continue;
            }
        }
        if (!starP) {
            return false;
        }
        p = *starP + 1;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace kestrova
