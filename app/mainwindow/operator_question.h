#pragma once

#include <QWidget>

#include <deque>
#include <functional>
#include <string>

#include "runner/operator_prompt.h"

class QLabel;
class QPushButton;

// An operator check of a script asked in a window: the question and a Pass and a Fail button,
// shown only while a question is open. Questions asked while one is open wait their turn.
// A station tile and the test-run window each carry one.
namespace kestrova {

class OperatorQuestion : public QWidget, public OperatorPrompt {
    Q_OBJECT

public:
    explicit OperatorQuestion(QWidget* parent = nullptr);

    void ask(const void* owner, const std::string& port, const std::string& question,
             std::function<void(OperatorAnswer)> answer) override;
    void withdraw(const void* owner) override;

    bool asking() const { return !questions_.empty(); }
    QLabel* questionLabel() const { return question_; }
    QPushButton* passButton() const { return pass_; }
    QPushButton* failButton() const { return fail_; }

signals:
    // A question came up (the window may want to raise itself).
    void questionShown();

private:
    void answer(OperatorAnswer answer);
    void showQuestion();

    struct Question {
        const void* owner;
        std::string text;
        std::function<void(OperatorAnswer)> answer;
    };

    std::deque<Question> questions_;
    QLabel* question_ = nullptr;
    QPushButton* pass_ = nullptr;
    QPushButton* fail_ = nullptr;
};

} // namespace kestrova
