#pragma once

#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "runner/operator_prompt.h"

class QLabel;
class QLineEdit;
class QPushButton;

// An operator check of a script asked in a window: the question and a Pass and a Fail button,
// shown only while a question is open; a value asked (";@ask") is typed or scanned into a line
// (a barcode scanner types the label and Enter) instead. Questions asked while one is open
// wait their turn.
// A station tile and the test-run window each carry one.
namespace kestrova {

class OperatorQuestion : public QWidget, public OperatorPrompt {
    Q_OBJECT

public:
    explicit OperatorQuestion(QWidget* parent = nullptr);

    void ask(const void* owner, const std::string& port, const std::string& question,
             std::function<void(OperatorAnswer)> answer) override;
    void askValue(const void* owner, const std::string& port, const std::string& question,
                  std::function<void(std::optional<std::string>)> answer) override;
    void withdraw(const void* owner) override;

    bool asking() const { return !questions_.empty(); }
    // Answers the open value question with `value`, as if typed and Enter; false when no
    // value is being asked.
    bool giveValue(const std::string& value);
    QLabel* questionLabel() const { return question_; }
    QPushButton* passButton() const { return pass_; }
    QPushButton* failButton() const { return fail_; }
    QLineEdit* valueEdit() const { return value_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A question came up (the window may want to raise itself).
    void questionShown();

private:
    void answer(OperatorAnswer answer);
    void answerValue();
    void showQuestion();

    struct Question {
        const void* owner;
        std::string text;
        std::function<void(OperatorAnswer)> answer;                // a check
        std::function<void(std::optional<std::string>)> value; // or an asked value
    };

    std::deque<Question> questions_;
    QLabel* question_ = nullptr;
    QPushButton* pass_ = nullptr;
    QPushButton* fail_ = nullptr;
    QLineEdit* value_ = nullptr;
};

} // namespace kestrova
