// The toolbar: clicks dispatched by string key, the cycling mode buttons and the
// control-character insertion.
#include "app/mainwindow/frm_main.h"

#include "commands/toolbar_rules.h"

#include <QLineEdit>
#include <QToolButton>

namespace kestrova {

void frmMain::Toolbar1_ButtonClick(std::string_view key) {
    runToolbarKey(key);
}

void frmMain::Toolbar1_ButtonMenuClick(std::string_view key) {
    runToolbarKey(key);
}

// Both toolbar signals end here, so a button and its drop-down entries differ only by key. A key
// that FindToolbarAction does not know does nothing.
void frmMain::runToolbarKey(std::string_view key) {
    const ToolbarKeyAction* entry = FindToolbarAction(key);
    if (entry == nullptr) {
        return;
    }
    switch (entry->action) {
    case ToolbarAction::FileNew:
        toolbarNew();
        break;
    case ToolbarAction::FileOpen:
        mnuOpen_Click();
        break;
    case ToolbarAction::FileSaveAs:
        mnuFileSave_Click(1);
        break;
    case ToolbarAction::HeaderCycle:
        // A cycle steps on from the current mode, while a set takes the value stored with the key.
        // Either way the caption is refreshed after the state changes, so that the button shows
        // the new mode.
        state_.HeaderMode = NextCycledMode(state_.HeaderMode);
        SetHeaderCaption();
        break;
    case ToolbarAction::HeaderSet:
        state_.HeaderMode = entry->value;
        SetHeaderCaption();
        break;
    case ToolbarAction::ViewCycle:
        state_.ViewMode = NextCycledMode(state_.ViewMode);
        SetViewCaption();
        break;
    case ToolbarAction::ViewSet:
        state_.ViewMode = entry->value;
        SetViewCaption();
        break;
    case ToolbarAction::InsertFromButton:
        // The character comes from the button's own caption, which SetInsCaption last wrote, so a
        // plain click repeats the last insertion.
        state_.sInsChar = InsCharFromCaption(toolbarButton("KEY_INS")->text().toStdString());
        SetInsCaption();
        break;
    case ToolbarAction::InsertChar:
        state_.sInsChar = std::string(entry->insChar);
        SetInsCaption();
        break;
    case ToolbarAction::Exit:
        close();
        break;
    }
}

void frmMain::SetInsCaption() {
    toolbarButton("KEY_INS")->setText(QString::fromStdString(state_.sInsChar));
    // Lets the new caption be painted at once. Other events may run here too, so the command text
    // and the caret are read only afterwards; values taken earlier could be stale.
    pump_.processEvents();
    const std::string_view escape = EscapeForInsChar(state_.sInsChar);
    QLineEdit* edit = commandEdit();
    // The caret is the start of a selection when there is one: the escape goes in front.
    const int caret = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const Insertion insertion = InsertAtCaret(commandText(), caret, escape);
    setProgrammaticText(insertion.text);
    edit->deselect();
    // The caret goes last, once the longer text is in place, because QLineEdit limits a position
    // to the text it holds.
    edit->setCursorPosition(insertion.caret);
}

} // namespace kestrova
