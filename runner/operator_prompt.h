#pragma once

#include <functional>
#include <optional>
#include <string>

// An operator check inside a script (";@prompt Does the display show HELLO?"), or a value the
// operator types or scans (";@ask serial "Scan the label" KT-*"): the run asks whoever can
// answer and waits. The run engine knows only the answer; who asks, and how, is
// the face's business (a terminal, a tile of the station window). Plain C++.
namespace kestrova {

enum class OperatorAnswer {
    Pass,
    Fail,
    NoOperator, // nobody can answer here: the step is an error, never a silent pass
};

class OperatorPrompt {
public:
    virtual ~OperatorPrompt() = default;
    // Puts the question to the operator for the unit on `port`; `answer` is called once,
    // later from the event loop (or at once when nobody can answer). `owner` names the
    // asking run for withdraw().
    virtual void ask(const void* owner, const std::string& port, const std::string& question,
                     std::function<void(OperatorAnswer)> answer) = 0;
    // Asks for a value: `answer` is called once with what the operator typed or scanned (a
    // scanner types the label and Enter), or with nothing when nobody can answer. A value
    // that will not do is asked again with a new question saying why.
    virtual void askValue(const void* owner, const std::string& port, const std::string& question,
                          std::function<void(std::optional<std::string>)> answer) = 0;
    // The run ended: its question, if still open, is taken back unanswered.
    virtual void withdraw(const void* owner) = 0;
};

} // namespace kestrova
