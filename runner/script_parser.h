#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runner/script.h"

// One script line at a time: what it sends, waits for or repeats, with the settings and
// expectations in force carried from line to line. The checker and the run's cursor both read
// lines through it, so they see the same steps; the cursor keeps a copy of the carried state
// at each repeat block and puts it back for every pass through the block.
namespace kestrova {

struct ParsedLine {
    enum class Kind { Nothing, Command, Pause, RepeatBegin, RepeatEnd };
    Kind kind = Kind::Nothing;
    ScriptStep step;          // Command
    int pauseMs = 0;          // Pause
    std::uint64_t count = 1;  // RepeatBegin
};

class ScriptLineParser {
public:
    // What is carried from one line to the next.
    struct State {
        std::uint8_t headerMode = 0;
        std::optional<std::uint8_t> fixedMode;
        bool udv = false;
        int timeoutMs = kDefaultStepTimeoutMs;
        int quietMs = kDefaultQuietMs;
        ScriptStep pending; // expectations and the name waiting for their command
        int pendingLine = 0;
    };
    using ErrorSink = std::function<void(int line, std::string message)>;

    ScriptLineParser(const ScriptStart& start, ErrorSink errors);

    ParsedLine parse(std::string_view text, int number);
    // The end of the file: an expectation still waiting is an error.
    void finish();

    const State& state() const { return state_; }
    void restore(const State& state) { state_ = state; }

private:
    void error(int line, std::string message);
    void command(std::string_view text, ParsedLine& out);
    void directive(std::string_view body, ParsedLine& out);
    void expect(std::string_view rest);
    void prompt(std::string_view rest, ParsedLine& out);
    void ask(std::string_view rest, ParsedLine& out);
    ScriptStep questionStep(std::string_view question, ParsedLine& out);
    void dropPending();
    void markPending();

    ErrorSink errors_;
    State state_;
    int lineNumber_ = 0;
};

// `text` quoted for a message: at most 60 characters, every byte printable.
std::string QuotedForMessage(std::string_view text);

} // namespace kestrova
