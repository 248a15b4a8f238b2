#include "headless/terminal_prompt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kestrova {

namespace {

std::string lowerTrimmed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

} // namespace

bool StdinIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) != 0;
#endif
}

std::optional<OperatorAnswer> OperatorAnswerFromText(const std::string& text) {
    static const struct {
        const char* word;
        OperatorAnswer answer;
    } kWords[] = {
        {"y", OperatorAnswer::Pass}, {"yes", OperatorAnswer::Pass}, {"p", OperatorAnswer::Pass},
        {"pass", OperatorAnswer::Pass}, {"n", OperatorAnswer::Fail}, {"no", OperatorAnswer::Fail},
        {"f", OperatorAnswer::Fail},    {"fail", OperatorAnswer::Fail},
    };
    const std::string word = lowerTrimmed(text);
    for (const auto& known : kWords) {
        if (word == known.word) {
            return known.answer;
        }
    }
    return std::nullopt;
}

TerminalPrompt::TerminalPrompt(bool interactive, std::ostream& out, HeldOutput* held,
                               QObject* parent)
    : QObject(parent), interactive_(interactive), out_(out), held_(held) {}

TerminalPrompt::~TerminalPrompt() {
    if (held_ != nullptr) {
        held_->release(); // nothing is left unsaid when no question is left to answer
    }
}

void TerminalPrompt::ask(const void* owner, const std::string& port, const std::string& question,
                         std::function<void(OperatorAnswer)> answer) {
    if (!interactive_ || ended_) {
        answer(OperatorAnswer::NoOperator);
        return;
    }
    queue({owner, (port.empty() ? "" : port + ": ") + question, std::move(answer), {}});
}

void TerminalPrompt::askValue(const void* owner, const std::string& port,
                              const std::string& question,
                              std::function<void(std::optional<std::string>)> answer) {
    if (!interactive_ || ended_) {
        answer(std::nullopt);
        return;
    }
    queue({owner, (port.empty() ? "" : port + ": ") + question, {}, std::move(answer)});
}

// A question its run asks again while taking the answer (a value that would not do) comes
// before the others: the operator still holds that unit's label.
void TerminalPrompt::queue(Question question) {
    if (answering_ != nullptr && question.owner == answering_) {
        questions_.push_front(std::move(question));
    } else {
        questions_.push_back(std::move(question));
    }
    if (questions_.size() == 1 && answering_ == nullptr) {
        showFirst();
    }
    startReader();
}

void TerminalPrompt::withdraw(const void* owner) {
    const bool wasFirst = !questions_.empty() && questions_.front().owner == owner;
    for (auto it = questions_.begin(); it != questions_.end();) {
        it = it->owner == owner ? questions_.erase(it) : it + 1;
    }
    // While an answer is being handed over the next question is not shown yet, and is
    // shown once it has been.
    if (wasFirst && answering_ == nullptr) {
        out_ << "(no longer asked)\n" << std::flush;
        showFirst();
    }
}

// What was held while the last question was open goes out before the next is asked.
void TerminalPrompt::showFirst() {
    if (held_ != nullptr) {
        held_->release();
    }
    if (!questions_.empty()) {
        if (held_ != nullptr) {
            held_->hold();
        }
        out_ << questions_.front().text << (questions_.front().value ? " > " : " [y/n] ")
             << std::flush;
    }
}

void TerminalPrompt::takeLine(const std::string& line) {
    if (questions_.empty()) {
        return; // typed with nothing asked
    }
    // A value is taken as typed: whether it will do is the run's to say (it asks again if not).
    std::optional<OperatorAnswer> answer;
    if (!questions_.front().value) {
        answer = OperatorAnswerFromText(line);
        if (!answer) {
            out_ << "please answer y (pass) or n (fail): " << std::flush;
            return;
        }
    }
    Question question = std::move(questions_.front());
    questions_.pop_front();
    answering_ = question.owner;
    if (question.value) {
        question.value(line);
    } else {
        question.answer(*answer);
    }
    answering_ = nullptr;
    showFirst();
}

void TerminalPrompt::inputEnded() {
    ended_ = true;
    std::deque<Question> left;
    left.swap(questions_);
    if (held_ != nullptr) {
        held_->release();
    }
    for (Question& question : left) {
        if (question.value) {
            question.value(std::nullopt);
        } else {
            question.answer(OperatorAnswer::NoOperator);
        }
    }
}

// The thread blocks in a read of standard input and hands each line to the event loop; it
// is detached, since a read of a terminal cannot be called off, and ends with the program.
// Lines go through the application object, which outlives every prompt; the prompt itself
// is looked up there, on the loop's thread.
void TerminalPrompt::startReader() {
    if (readerStarted_) {
        return;
    }
    readerStarted_ = true;
    QPointer<TerminalPrompt> self(this);
    std::thread([self] {
        const auto post = [self](std::function<void(TerminalPrompt&)> call) {
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr) {
                return false;
            }
            QMetaObject::invokeMethod(
                app,
                [self, call] {
                    if (self) {
                        call(*self);
                    }
                },
                Qt::QueuedConnection);
            return true;
        };
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!post([line](TerminalPrompt& prompt) { prompt.takeLine(line); })) {
                return;
            }
        }
        post([](TerminalPrompt& prompt) { prompt.inputEnded(); });
    }).detach();
}

} // namespace kestrova
