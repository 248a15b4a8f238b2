#pragma once

#include "record/text_find.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace kestrova {

class TerminalEdit;

// The terminal pane's find bar: Ctrl+F anywhere in the window opens it in a strip the pane
// keeps free above its text while the bar is open, so a match is never under it; Enter or
// Next finds the next match, Shift+Enter or Previous the one before, both going round the end
// of the text; "Match case" tells capitals apart; Escape or Close hides it. A match is
// selected in the pane (and can be copied from there). The keys typed into the bar stay in
// it: Enter there never reaches another control.
class FindBar : public QWidget {
    Q_OBJECT

public:
    // `beforeSearch` brings the pane's screen up to date (pieces still on their way);
    // Ctrl+F opens the bar from anywhere in the window of `shortcutScope`.
    FindBar(TerminalEdit* edit, std::function<void()> beforeSearch, QWidget* shortcutScope);

    void open();
    // True when a match was found and selected.
    bool findNext();
    bool findPrevious();

    QLineEdit* field() const { return field_; }
    QCheckBox* matchCase() const { return matchCase_; }
    QLabel* status() const { return status_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool find(FindDirection direction);
    void place();
    void dismiss();

    TerminalEdit* edit_;
    std::function<void()> beforeSearch_;
    QLineEdit* field_;
    QToolButton* previous_;
    QToolButton* next_;
    QCheckBox* matchCase_;
    QLabel* status_;
    QToolButton* close_;
};

} // namespace kestrova
