#include "app/mainwindow/operator_question.h"

#include <QHBoxLayout>
#include <QLabel>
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
    layout->addWidget(question_);
    layout->addLayout(buttons);
    connect(pass_, &QPushButton::clicked, this, [this] { answer(OperatorAnswer::Pass); });
    connect(fail_, &QPushButton::clicked, this, [this] { answer(OperatorAnswer::Fail); });
    showQuestion();
}

void OperatorQuestion::ask(const void* owner, const std::string& port, const std::string& question,
                           std::function<void(OperatorAnswer)> answer) {
    (void)port; // the window around the question names its port already
    questions_.push_back({owner, question, std::move(answer)});
    showQuestion();
    if (questions_.size() == 1) {
        emit questionShown();
    }
}

void OperatorQuestion::withdraw(const void* owner) {
    for (auto it = questions_.begin(); it != questions_.end();) {
        it = it->owner == owner ? questions_.erase(it) : it + 1;
    }
    showQuestion();
}

void OperatorQuestion::showQuestion() {
    const bool open = asking();
    question_->setText(open ? QString::fromStdString(PrintableValue(questions_.front().text))
                            : QString());
    setVisible(open);
    question_->setVisible(open);
    pass_->setVisible(open);
    fail_->setVisible(open);
}

void OperatorQuestion::answer(OperatorAnswer answer) {
    if (questions_.empty()) {
        return;
    }
    Question question = std::move(questions_.front());
    questions_.pop_front();
    showQuestion();
    // The callback may ask the next question at once (two checks in a row).
    question.answer(answer);
}

} // namespace kestrova
