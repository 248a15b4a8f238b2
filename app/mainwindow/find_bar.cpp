/*
 * Searches the terminal pane's text and shows each match as the pane's own selection. That
 * selection is also the search's memory: find() starts from its edges, so repeated calls step from
 * match to match and a click in the pane moves the starting point. Buttons, Enter keys and the
 * public methods all end in find(). Showing or hiding the bar reserves or frees the strip above
 * the text, and place() lays the bar over it.
 */
#include "app/mainwindow/find_bar.h"

#include "app/mainwindow/terminal_pane.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QToolButton>

namespace kestrova {

FindBar::FindBar(TerminalEdit* edit, std::function<void()> beforeSearch, QWidget* shortcutScope)
    : QWidget(edit), edit_(edit), beforeSearch_(std::move(beforeSearch)),
      field_(new QLineEdit(this)), previous_(new QToolButton(this)), next_(new QToolButton(this)),
      matchCase_(new QCheckBox(QStringLiteral("Match case"), this)), status_(new QLabel(this)),
      close_(new QToolButton(this)) {
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    field_->setPlaceholderText(QStringLiteral("Find in terminal"));
    field_->setClearButtonEnabled(true);
    field_->installEventFilter(this);
    previous_->setText(QStringLiteral("Previous"));
    previous_->setToolTip(QStringLiteral("Find the previous match (Shift+Enter)"));
    next_->setText(QStringLiteral("Next"));
    next_->setToolTip(QStringLiteral("Find the next match (Enter)"));
    close_->setText(QStringLiteral("Close"));
    close_->setToolTip(QStringLiteral("Close the find bar (Esc)"));
    status_->setTextFormat(Qt::PlainText);
    // Room for the status text is held from the start, so the buttons beside it don't shift when a
    // message appears.
    status_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Not found")) + 8);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    row->addWidget(field_, 1);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(matchCase_);
    row->addWidget(status_);
    row->addWidget(close_);

    connect(next_, &QToolButton::clicked, this, [this] { findNext(); });
    connect(previous_, &QToolButton::clicked, this, [this] { findPrevious(); });
    connect(close_, &QToolButton::clicked, this, [this] { dismiss(); });
    // A status describes the last search, so it goes as soon as the operator edits the text;
    // textEdited doesn't fire for changes made by the program.
    connect(field_, &QLineEdit::textEdited, this, [this] { status_->clear(); });

    // The whole window: the focus is mostly in the command box, where Ctrl+F would
    // otherwise type a control character into the command.
    auto* shortcut = new QShortcut(QKeySequence::Find, shortcutScope != nullptr ? shortcutScope : edit_);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { open(); });
    // Lets eventFilter see the pane's resizes, which the bar has to follow because no layout
    // places it there.
    edit_->installEventFilter(this);
    // As a child of the pane the bar would otherwise appear together with it.
    hide();
}

void FindBar::open() {
    show();
    raise();
    field_->setFocus();
    // With the old text selected, typing replaces it and Enter repeats the last search.
    field_->selectAll();
}

void FindBar::dismiss() {
    hide();
    edit_->setFocus();
}

// The strip comes and goes with the bar, however it is shown or hidden.
void FindBar::showEvent(QShowEvent* event) {
    // Comes before place(), which takes the bar's height from the strip reserved here.
    edit_->reserveTop(sizeHint().height());
    place();
    QWidget::showEvent(event);
}

void FindBar::hideEvent(QHideEvent* event) {
    edit_->reserveTop(0);
    QWidget::hideEvent(event);
}

bool FindBar::findNext() {
    return find(FindDirection::Forward);
}

bool FindBar::findPrevious() {
    return find(FindDirection::Backward);
}

bool FindBar::find(FindDirection direction) {
    // Has to run before the text and the cursor are read below, since bringing the pane up to date
    // can change both.
    if (beforeSearch_) {
        beforeSearch_();
    }
    const QString needle = field_->text();
    // The pane shows every byte as its Latin-1 character; a character outside Latin-1 can
    // be in no line of it.
    const QByteArray needleBytes = needle.toLatin1();
    // toLatin1() turns a character it can't represent into a question mark, which could match a
    // real one in the pane; such a needle therefore skips the search and counts as not found.
    bool latin1 = true;
    for (const QChar c : needle) {
        latin1 = latin1 && c.unicode() <= 0xFF;
    }
    // Positions in the document's plain text are the cursor's positions.
    const QByteArray text = edit_->document()->toPlainText().toLatin1();
    const QTextCursor current = edit_->textCursor();
    // Starting at the far edge of the selection keeps a search from finding the same match again.
    // With 10 to 14 selected, forward starts at 14 and backward at 10.
    const std::size_t from = static_cast<std::size_t>(
        direction == FindDirection::Forward ? current.selectionEnd() : current.selectionStart());
    const auto hit =
        latin1 ? FindText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                          std::string_view(needleBytes.constData(),
                                           static_cast<std::size_t>(needleBytes.size())),
                          from, direction, matchCase_->isChecked())
               : std::nullopt;
    if (!hit) {
        // An empty field has nothing to miss, so its status stays blank.
        status_->setText(needle.isEmpty() ? QString() : QStringLiteral("Not found"));
        return false;
    }
    QTextCursor selection(edit_->document());
    selection.setPosition(static_cast<int>(hit->position));
    // The needle has one byte per character, so its byte count is also the selection's length: a
    // hit at 10 with 3 bytes selects 10 to 13.
    selection.setPosition(static_cast<int>(hit->position + needleBytes.size()),
                          QTextCursor::KeepAnchor);
    edit_->setTextCursor(selection);
    edit_->ensureCursorVisible();
    status_->setText(hit->wrapped ? QStringLiteral("Wrapped") : QString());
    return true;
}

void FindBar::place() {
    // The strip above the viewport, as wide as the text.
    const QRect area = edit_->viewport()->geometry();
    const int height = edit_->reservedTop();
    // The viewport begins below the strip, so going up by the strip's height puts the bar's top
    // edge at the top of the strip.
    setGeometry(area.left(), area.top() - height, area.width(), height);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    // A hidden bar needs no placing, as showEvent does it when the bar opens.
    if (watched == edit_ && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            (key->modifiers() & Qt::ShiftModifier) ? findPrevious() : findNext();
            // Returning true ends the key's journey here, so it reaches neither the field nor the
            // widgets around it.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            dismiss();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrova
