/*
 * Queues the operator's questions and shows the front one, with Pass and Fail buttons for a check
 * or a text line for a value. A question joins at the back through ask or askValue, and
 * showQuestion sets the widgets from the front entry, so it has to run after each change to the
 * queue. A click or Enter takes the front entry out, shows the next one and then calls the
 * callback of the entry taken. Withdrawn questions go without their callback being called.
 */
#include "app/mainwindow/operator_question.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "runner/capture.h"

namespace kestrova {

OperatorQuestion::OperatorQuestion(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    question_ = new QLabel(this);
    question_->setWordWrap(true);
    question_->setTextFormat(Qt::PlainText);
    QFont bold = question_->font();
    bold.setBold(true);
    question_->setFont(bold);
    pass_ = new QPushButton(QStringLiteral("Pass"), this);
    fail_ = new QPushButton(QStringLiteral("Fail"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pass_);
    buttons->addWidget(fail_);
    value_ = new QLineEdit(this);
    layout->addWidget(question_);
    layout->addWidget(value_);
    layout->addLayout(buttons);
    connect(pass_, &QPushButton::clicked, this, [this] { answer(OperatorAnswer::Pass); });
    connect(fail_, &QPushButton::clicked, this, [this] { answer(OperatorAnswer::Fail); });
    // Enter gives the value and goes no further: in a dialog it would press its default
    // button (the Test Run window's Stop) as well.
    value_->installEventFilter(this);
    // The queue is still empty here, so this hides the whole widget until a question comes.
    showQuestion();
}

void OperatorQuestion::ask(const void* owner, const std::string& port, const std::string& question,
                           std::function<void(OperatorAnswer)> answer) {
    (void)port; // the window around the question names its port already
    // The empty last member marks the entry as a check: showQuestion, answer and giveValue tell
    // the two kinds apart by whether value holds a callable.
    questions_.push_back({owner, question, std::move(answer), {}});
    showQuestion();
    // A count of one means the new question is the one on show; one that queues behind another
    // gives no signal here.
    if (questions_.size() == 1) {
        emit questionShown();
    }
}

void OperatorQuestion::askValue(const void* owner, const std::string& port,
                                const std::string& question,
                                std::function<void(std::optional<std::string>)> answer) {
    (void)port;
    questions_.push_back({owner, question, {}, std::move(answer)});
    showQuestion();
    if (questions_.size() == 1) {
        emit questionShown();
    }
}

void OperatorQuestion::withdraw(const void* owner) {
    for (auto it = questions_.begin(); it != questions_.end();) {
        // erase returns the entry after the removed one, so neighbours with the same owner all go.
        it = it->owner == owner ? questions_.erase(it) : it + 1;
    }
    showQuestion();
}

void OperatorQuestion::showQuestion() {
    const bool open = asking();
    question_->setText(open ? QString::fromStdString(PrintableValue(questions_.front().text))
                            : QString());
    const bool value = open && questions_.front().value;
    setVisible(open);
    question_->setVisible(open);
    pass_->setVisible(open && !value);
    fail_->setVisible(open && !value);
    value_->setVisible(value);
    if (value) {
        value_->clear();
        value_->setFocus(); // where a scanner's keystrokes go
    }
}

void OperatorQuestion::answer(OperatorAnswer answer) {
    if (questions_.empty() || questions_.front().value) {
        return;
    }
    // Moved out and popped before the callback runs, since the callback may change the queue. With
    // A and B waiting, Pass on A shows B first; a question C asked by A's callback then waits
    // behind B.
    Question question = std::move(questions_.front());
    questions_.pop_front();
    showQuestion();
    // The callback may ask the next question at once (two checks in a row).
    question.answer(answer);
}

bool OperatorQuestion::eventFilter(QObject* watched, QEvent* event) {
    if (watched == value_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            answerValue();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Taken as typed: whether it will do is the run's to say (it asks again if not).
void OperatorQuestion::answerValue() {
    giveValue(value_->text().toStdString());
}

// An empty line is passed on as an empty string, not as nullopt.
bool OperatorQuestion::giveValue(const std::string& typed) {
    if (questions_.empty() || !questions_.front().value) {
        return false;
    }
    Question question = std::move(questions_.front());
    questions_.pop_front();
    showQuestion();
    question.value(typed);
    return true;
}

} // namespace kestrova
