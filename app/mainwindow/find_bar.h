#pragma once

#include "record/text_find.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace kestrova {

// The terminal pane's find bar: Ctrl+F in the pane opens it over the pane's top right
// corner; Enter or Next finds the next match, Shift+Enter or Previous the one before, both
// going round the end of the text; "Match case" tells capitals apart; Escape or Close hides
// it. A match is selected in the pane (and can be copied from there).
class FindBar : public QWidget {
    Q_OBJECT

public:
    // `beforeSearch` brings the pane's screen up to date (pieces still on their way).
    FindBar(QPlainTextEdit* edit, std::function<void()> beforeSearch);

    void open();
    // True when a match was found and selected.
    bool findNext();
    bool findPrevious();

    QLineEdit* field() const { return field_; }
    QCheckBox* matchCase() const { return matchCase_; }
    QLabel* status() const { return status_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool find(FindDirection direction);
    void place();

    QPlainTextEdit* edit_;
    std::function<void()> beforeSearch_;
    QLineEdit* field_;
    QToolButton* previous_;
    QToolButton* next_;
    QCheckBox* matchCase_;
    QLabel* status_;
    QToolButton* close_;
};

} // namespace kestrova
