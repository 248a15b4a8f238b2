#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "runner/operator_prompt.h"

// Operator checks of a run without a window: asked on the terminal when standard input is
// one ("COM3: Does the display show HELLO? [y/n] "), one question at a time, the others
// waiting their turn; when it is not (a pipe, a CI job) every check is answered "no
// operator" at once. Lines are read on a small thread of their own, started with the first
// question, so the event loop never waits on the keyboard.
namespace kestrova {

class TerminalPrompt : public QObject, public OperatorPrompt {
    Q_OBJECT

public:
    // `interactive`: whether standard input is a terminal (see StdinIsTerminal).
    TerminalPrompt(bool interactive, std::ostream& out, QObject* parent = nullptr);
    ~TerminalPrompt() override;

    void ask(const void* owner, const std::string& port, const std::string& question,
             std::function<void(OperatorAnswer)> answer) override;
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
        std::function<void(OperatorAnswer)> answer;
    };

    void showFirst();
    void startReader();

    bool interactive_;
    std::ostream& out_;
    std::deque<Question> questions_;
    bool readerStarted_ = false;
    bool ended_ = false;
};

// Whether standard input is a terminal someone can type into.
bool StdinIsTerminal();

// "y", "yes", "p", "pass" (any case): Pass; "n", "no", "f", "fail": Fail; else nothing.
std::optional<OperatorAnswer> OperatorAnswerFromText(const std::string& text);

} // namespace kestrova
