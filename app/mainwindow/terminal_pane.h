#pragma once

#include "link/link_seams.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

#include <string>
#include <string_view>

class QWidget;

namespace kestrova {

// The pane's widget: a plain text edit that can keep a strip above its text, so a bar there
// never covers a line.
class TerminalEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    void reserveTop(int pixels) { setViewportMargins(0, pixels, 0, 0); }
    int reservedTop() const { return viewportMargins().top(); }
};

// Hears every change of the pane's log as it is made (the session record listens here).
class TerminalWatcher {
public:
    virtual ~TerminalWatcher() = default;
    virtual void appended(std::string_view piece) = 0;
    virtual void replaced(std::string_view text) = 0;
    virtual void cleared() = 0;
};

// The terminal pane: the append-only log of everything sent and received.
//
// The log itself is kept as bytes, exactly as the writers appended them; text() returns
// those bytes. The widget shows each byte as the Latin-1 character of the same value, so
// every byte 0-255 is one character on screen. Pieces reach the widget in batches, at most
// `flushIntervalMs` after they were appended, at the end of the document: cost follows the
// size of the piece, never the size of the log, and the receive handler's habit of
// letting events run after every line does not turn into one layout pass per line. After
// every batch the caret is at the end and the last line is in view.
//
// The pane is read-only for the operator (text can be selected and copied): the log is
// what the program wrote, and typing into it would make the screen disagree with text().
class TerminalPane : public TerminalSink {
public:
    explicit TerminalPane(QWidget* parent = nullptr, int flushIntervalMs = 25);
    ~TerminalPane() override;
    TerminalPane(const TerminalPane&) = delete;
    TerminalPane& operator=(const TerminalPane&) = delete;

    void append(std::string_view piece) override;
    void setText(std::string_view text) override;
    void clear() override;
    std::string text() const override;

    // Brings the widget up to date at once (the window calls it before anything reads
    // the widget, tests call it before looking at the screen).
    void flush();

    TerminalEdit* widget() const { return edit_; }

    // One watcher, not owned (nullptr: none); it must be unset before it dies.
    void setWatcher(TerminalWatcher* watcher) { watcher_ = watcher; }

private:
    void moveCaretToEnd();

    TerminalEdit* edit_;
    QTimer flushTimer_;
    std::string log_;
    QString pending_;
    TerminalWatcher* watcher_ = nullptr;
};

} // namespace kestrova
