#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "headless/held_output.h"
#include "runner/operator_prompt.h"

// Operator checks and asked values of a run without a window: asked on the terminal when
// standard input is one ("COM3: Does the display show HELLO? [y/n] ", "COM4: Scan the label > "),
// one question at a time on a line of its own, the others waiting their turn and the
// program's other lines held until it is answered; when it is not (a pipe, a CI job) every
// question is answered "no operator" at once. Lines are read on a small thread of their own, started with the first
// question, so the event loop never waits on the keyboard.
namespace kestrova {

class TerminalPrompt : public QObject, public OperatorPrompt {
    Q_OBJECT

public:
    // `interactive`: whether standard input is a terminal (see StdinIsTerminal).
    // `held`: the output held while a question is open (none: nothing is held).
    TerminalPrompt(bool interactive, std::ostream& out, HeldOutput* held = nullptr,
                   QObject* parent = nullptr);
    ~TerminalPrompt() override;

    void ask(const void* owner, const std::string& port, const std::string& question,
             std::function<void(OperatorAnswer)> answer) override;
    void askValue(const void* owner, const std::string& port, const std::string& question,
                  std::function<void(std::optional<std::string>)> answer) override;
    void withdraw(const void* owner) override;

    // Takes one line the operator typed (the reader thread's lines arrive here); public so
    // a test can type.
    void takeLine(const std::string& line);
    // Standard input ended: nobody is left to answer.
    void inputEnded();

private:
    struct Question {
        const void* owner;
        std::string text;
        std::function<void(OperatorAnswer)> answer;   // a check
        std::function<void(std::optional<std::string>)> value; // or an asked value
    };

    void queue(Question question);
    void showFirst();
    void startReader();

    bool interactive_;
    std::ostream& out_;
    HeldOutput* held_;
    std::deque<Question> questions_;
    const void* answering_ = nullptr; // whose answer is being handed over
    bool readerStarted_ = false;
    bool ended_ = false;
};

// Whether standard input is a terminal someone can type into.
bool StdinIsTerminal();

// "y", "yes", "p", "pass" (any case): Pass; "n", "no", "f", "fail": Fail; else nothing.
std::optional<OperatorAnswer> OperatorAnswerFromText(const std::string& text);

} // namespace kestrova
