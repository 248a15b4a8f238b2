#include "runner/script.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

#include "runner/match_text.h"
#include "framing/display.h"
#include "runner/script_lines.h"
#include "runner/script_parser.h"
#include "verdict/step_result.h"

namespace kestrova {

namespace {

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

std::string lineTooLong() {
    return "line longer than " + std::to_string(kMaxScriptLineBytes) + " bytes";
}

// One reading of every line in file order: the errors, and the steps one pass sends with the
// repeat blocks multiplied out. No step is kept.
class ScriptChecker {
public:
    ScriptChecker(const std::string& fileName, const ScriptStart& start)
        : fileName_(fileName),
          parser_(start, [this](int line, std::string message) { error(line, std::move(message)); }) {}

    void read(ScriptLineSource& lines) {
        std::string text;
        bool tooLong = false;
        int number = 0;
        while (lines.next(text, tooLong)) {
            if (number < std::numeric_limits<int>::max()) {
                ++number;
            }
            if (tooLong) {
                error(number, lineTooLong());
            }
            take(parser_.parse(text, number), number);
        }
    }

    ScriptParse finish(Script script) {
        parser_.finish();
        for (const OpenLoop& loop : loops_) {
            error(loop.line, "repeat without a matching end");
        }
        namesApart();
        if (!anyCommand_ && errorCount_ == 0) {
            error(0, "no command to send");
        }
        if (errorCount_ == 0 && counts_.front() > kMaxScriptSteps) {
            error(0, "the script sends more than " + std::to_string(kMaxScriptSteps) + " steps");
        }
        ScriptParse result;
        if (errorCount_ > errors_.size()) {
            errors_.push_back({fileName_, 0,
                               std::to_string(errorCount_ - errors_.size()) + " more errors"});
        }
        result.errors = std::move(errors_);
        if (result.errors.empty()) {
            script.stepCount = counts_.front();
            result.script = std::move(script);
        }
        return result;
    }

private:
    struct OpenLoop {
        int line;
        std::uint64_t count;
        bool hasWork;
    };

    void error(int line, std::string message) {
        ++errorCount_;
        if (errors_.size() < kMaxScriptErrors) {
            errors_.push_back({fileName_, line, std::move(message)});
        }
    }

    void take(const ParsedLine& parsed, int number) {
        switch (parsed.kind) {
        case ParsedLine::Kind::Nothing:
            return;
        case ParsedLine::Kind::Command:
            anyCommand_ = true;
            counts_.back() = saturatingAdd(counts_.back(), 1);
            markWork();
            nameOnce(parsed.step.name, number);
            if (parsed.step.name.empty()) {
                plainAt_.emplace(StepBaseName({}, parsed.step.text), number);
            }
            return;
        case ParsedLine::Kind::Pause:
            markWork();
            return;
        case ParsedLine::Kind::RepeatBegin:
            loops_.push_back({number, parsed.count, false});
            counts_.push_back(0);
            return;
        case ParsedLine::Kind::RepeatEnd:
            break;
        }
        if (loops_.empty()) {
            error(number, "end without a repeat");
            return;
        }
        const OpenLoop loop = loops_.back();
        loops_.pop_back();
        if (!loop.hasWork) {
            error(loop.line, "repeat block holds no command or pause");
        }
        // One level per open block above the file's own: the block's level is the last.
        const std::uint64_t inner = saturatingMultiply(counts_.back(), loop.count);
        counts_.pop_back();
        if (inner > kMaxScriptSteps && !tooManyReported_) {
            tooManyReported_ = true;
            error(loop.line, "the repeat blocks here multiply out to more than " +
                                 std::to_string(kMaxScriptSteps) + " steps");
        }
        counts_.back() = saturatingAdd(counts_.back(), inner);
    }

    // A name belongs to one line of the script: the report and the results store keep a
    // step's history under it. A step a repeat block runs again is still that one line.
    void nameOnce(const std::string& given, int number) {
        if (given.empty()) {
            return;
        }
        const auto [first, isNew] = namedAt_.emplace(NameText(given), number);
        if (!isNew) {
            error(number, "the name " + QuotedForMessage(given) + " is given to the step at line " +
                              std::to_string(first->second) + " too");
        }
    }

    // A name given must not be one the report and the store make for another step: the
    // command of a step without a name, or its " (k)" when it comes again. Two steps would
    // then keep one history.
    void namesApart() {
        std::vector<std::pair<int, std::string>> clashes;
        for (const auto& [name, line] : namedAt_) {
            if (const auto plain = plainAt_.find(name); plain != plainAt_.end()) {
                clashes.emplace_back(line, "the name " + QuotedForMessage(name) +
                                               " is the name the step at line " +
                                               std::to_string(plain->second) + " takes");
                continue;
            }
            const std::optional<std::string> base = generatedFrom(name);
            if (!base) {
                continue;
            }
            const auto plain = plainAt_.find(*base);
            const auto named = namedAt_.find(*base);
            const int other = plain != plainAt_.end()   ? plain->second
                              : named != namedAt_.end() ? named->second
                                                        : 0;
            if (other > 0) {
                clashes.emplace_back(line, "the name " + QuotedForMessage(name) +
                                               " is the name the step at line " +
                                               std::to_string(other) +
                                               " takes when it comes again");
            }
        }
        std::sort(clashes.begin(), clashes.end());
        for (auto& [line, message] : clashes) {
            error(line, std::move(message));
        }
    }

    // "72" for "72 (2)": the name the k-th coming (k from 2) of a step named "72" takes.
    static std::optional<std::string> generatedFrom(const std::string& name) {
        const std::size_t open = name.rfind(" (");
        if (open == std::string::npos || name.size() < open + 4 || name.back() != ')') {
            return std::nullopt;
        }
        const std::string digits = name.substr(open + 2, name.size() - open - 3);
        if (digits.front() == '0' || digits.size() > 19 ||
            digits.find_first_not_of("0123456789") != std::string::npos ||
            (digits.size() == 1 && digits.front() == '1')) {
            return std::nullopt;
        }
        return name.substr(0, open);
    }

    void markWork() {
        for (OpenLoop& loop : loops_) {
            loop.hasWork = true;
        }
    }

    const std::string fileName_;
    ScriptLineParser parser_;
    std::vector<ScriptError> errors_;
    std::size_t errorCount_ = 0;
    std::vector<OpenLoop> loops_;
    // Steps counted at each open level: the file's, then one per open repeat block.
    std::vector<std::uint64_t> counts_{0};
    bool anyCommand_ = false;
    bool tooManyReported_ = false;
    std::unordered_map<std::string, int> namedAt_; // each ";@name" and its step's line
    // The name of each step without one (its command) and the first line it is at.
    std::unordered_map<std::string, int> plainAt_;
};

} // namespace

std::string ScriptError::text() const {
    std::string out = fileName;
    if (line > 0) {
        out += ':' + std::to_string(line);
    }
    return out + ": " + message;
}

ScriptParse CheckScriptLines(ScriptLineSource& source, Script script) {
    ScriptChecker checker(script.fileName, script.start);
    checker.read(source);
    return checker.finish(std::move(script));
}

ScriptParse ParseScript(std::string_view bytes, const std::string& fileName,
                        const ScriptStart& start) {
    Script script;
    script.fileName = fileName;
    script.start = start;
    script.text = std::make_shared<const std::string>(bytes);
    TextScriptLines lines(*script.text);
    return CheckScriptLines(lines, std::move(script));
}

// Greedy match with one backtrack point: the last "*" seen.
bool MatchesPattern(std::string_view givenPattern, std::string_view text) {
    const std::string pattern = PatternForm(givenPattern);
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

// The cursor reads the lines as the checker did and replays a repeat block by going back to
// the line after its ";@repeat" with the carried state of that moment, so every pass
// through a block sends the same steps.
struct ScriptCursor::Impl {
    struct Loop {
        std::uint64_t offset; // the line after ";@repeat"
        int line;             // the number of the ";@repeat" line
        ScriptLineParser::State state;
        std::uint64_t left;
        bool sent = false; // a command came in this pass through the block
    };

    Impl(const Script& s, ScriptLineSource& source)
        : script(s), lines(source), parser(s.start, [this](int line, std::string message) {
              fail(line, std::move(message));
          }) {}

    void fail(int line, std::string message) {
        if (!error.empty()) {
            return;
        }
        error = script.fileName + (line > 0 ? ":" + std::to_string(line) : std::string()) +
                ": " + message;
        if (script.fromFile) {
            error += " (the file changed after it was checked)";
        }
    }

    // The source's own reason when it has one (the file went away or changed), else `line`
    // and `message`.
    void failToRead(int line, std::string message) {
        const std::string reason = lines.error();
        if (reason.empty()) {
            fail(line, std::move(message));
        } else {
            fail(0, reason);
        }
    }

    std::optional<ScriptOp> next(bool stepsOnly) {
        std::string line;
        bool tooLong = false;
        while (error.empty() && lines.next(line, tooLong)) {
            ++number;
            if (tooLong) {
                fail(number, lineTooLong());
                break;
            }
            ParsedLine parsed = parser.parse(line, number);
            if (!error.empty()) {
                break;
            }
            switch (parsed.kind) {
            case ParsedLine::Kind::Nothing:
                break;
            case ParsedLine::Kind::Command: {
                for (Loop& loop : loops) {
                    loop.sent = true;
                }
                ScriptOp op;
                op.step = std::move(parsed.step);
                return op;
            }
            case ParsedLine::Kind::Pause: {
                ScriptOp op;
                op.kind = ScriptOp::Kind::Pause;
                op.pauseMs = parsed.pauseMs;
                return op;
            }
            case ParsedLine::Kind::RepeatBegin:
                loops.push_back({lines.offset(), number, parser.state(), parsed.count});
                break;
            case ParsedLine::Kind::RepeatEnd:
                repeatEnd(number, stepsOnly);
                break;
            }
        }
        if (error.empty() && !lines.error().empty()) {
            fail(0, lines.error());
        }
        return std::nullopt;
    }

    void repeatEnd(int line, bool stepsOnly) {
        if (loops.empty()) {
            fail(line, "end without a repeat");
            return;
        }
        Loop& loop = loops.back();
        // Every pass through a block reads the same lines in the same state: one that sent
        // no command sends none the next time either, and only its pauses would be read.
        if (--loop.left == 0 || (stepsOnly && !loop.sent)) {
            loops.pop_back();
            return;
        }
        loop.sent = false;
        if (!lines.seek(loop.offset)) {
            failToRead(loop.line, "cannot go back to the repeat block");
            return;
        }
        number = loop.line;
        parser.restore(loop.state);
    }

    void rewind() {
        if (!error.empty()) {
            return;
        }
        if (!lines.seek(0)) {
            failToRead(0, "cannot read the script file again");
            return;
        }
        number = 0;
        loops.clear();
        parser = ScriptLineParser(script.start, [this](int line, std::string message) {
            fail(line, std::move(message));
        });
    }

    const Script& script;
    ScriptLineSource& lines;
    ScriptLineParser parser;
    std::vector<Loop> loops;
    int number = 0;
    std::string error;
};

ScriptCursor::ScriptCursor(const Script& script, ScriptLineSource& lines)
    : impl_(std::make_unique<Impl>(script, lines)) {}

ScriptCursor::~ScriptCursor() = default;

std::optional<ScriptOp> ScriptCursor::next() {
    return impl_->next(false);
}

std::optional<ScriptOp> ScriptCursor::nextStep() {
    return impl_->next(true);
}

void ScriptCursor::rewind() {
    impl_->rewind();
}

const std::string& ScriptCursor::error() const {
    return impl_->error;
}

} // namespace kestrova
