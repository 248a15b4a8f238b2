#include "app/mainwindow/terminal_pane.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace kestrova {

namespace {

// A piece this large goes to the widget at once rather than waiting for the timer, so a
// burst of output never holds much more than this in the queue.
constexpr qsizetype kMaxPendingChars = 256 * 1024;

QString toDisplay(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

TerminalPane::TerminalPane(QWidget* parent, int flushIntervalMs)
    : edit_(new TerminalEdit(parent)) {
    edit_->setReadOnly(true);
    edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit_->setUndoRedoEnabled(false);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(flushIntervalMs);
    QObject::connect(&flushTimer_, &QTimer::timeout, edit_, [this] { flush(); });
}

TerminalPane::~TerminalPane() {
    // A pane placed in a window belongs to it; one never placed is ours to delete.
    if (edit_->parent() == nullptr) {
        delete edit_;
    }
}

void TerminalPane::append(std::string_view piece) {
    if (piece.empty()) {
        return;
    }
    log_.append(piece);
    if (watcher_ != nullptr) {
        watcher_->appended(piece);
    }
    pending_.append(toDisplay(piece));
    if (pending_.size() >= kMaxPendingChars) {
        flush();
    } else if (!flushTimer_.isActive()) {
        flushTimer_.start();
    }
}

void TerminalPane::setText(std::string_view text) {
    flushTimer_.stop();
    pending_.clear();
    log_.assign(text);
    if (watcher_ != nullptr) {
        watcher_->replaced(text);
    }
    edit_->setPlainText(toDisplay(text));
    moveCaretToEnd();
}

void TerminalPane::clear() {
    flushTimer_.stop();
    pending_.clear();
    log_.clear();
    if (watcher_ != nullptr) {
        watcher_->cleared();
    }
    edit_->clear();
}

std::string TerminalPane::text() const {
    return log_;
}

void TerminalPane::flush() {
    flushTimer_.stop();
    if (pending_.isEmpty()) {
        return;
    }
    QTextCursor end(edit_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(pending_);
    pending_.clear();
    moveCaretToEnd();
}

void TerminalPane::moveCaretToEnd() {
    QTextCursor caret = edit_->textCursor();
    caret.movePosition(QTextCursor::End);
    edit_->setTextCursor(caret);
    edit_->ensureCursorVisible();
}

} // namespace kestrova
