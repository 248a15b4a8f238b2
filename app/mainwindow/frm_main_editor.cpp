// The command box: catalogue help lines, look-ahead, edit tracking and the list rules.
#include "app/mainwindow/frm_main.h"

#include "commands/catalogue.h"
#include "commands/editor_rules.h"
#include "link/command_list_rules.h"
#include "link/send_cycle.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <optional>

namespace kestrova {

namespace {

constexpr int kEnter = 13;

// The character code a key press hands to the editor: the character the key types, Enter
// as 13, Backspace as 8. Keys that type nothing (cursor keys, Delete, function keys) give
// none and are left to the box alone.
std::optional<int> keyPressCode(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kEnter;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Delete:
        return std::nullopt;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() != 1) {
        return std::nullopt;
    }
    const char16_t code = text.front().unicode();
    // A character outside the 8-bit range takes no part in completion.
    return code <= 0xFF ? std::optional<int>(code) : std::optional<int>(0);
}

} // namespace

void frmMain::LookUpCommand(std::string_view text) {
    const CommandLookup lookup = LookUpCommandText(text, state_.bUdvMode);
    setLabel(ui_.lblCmdDesc, lookup.description);
    setLabel(ui_.lblCmdFmt, lookup.format);
    state_.HeaderMode = ApplyModeEffect(lookup.mode, state_.HeaderMode);
    SetHeaderCaption();
}

void frmMain::setProgrammaticText(const std::string& text) {
    listIndex_ = -1;
    commandEdit()->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    cmbCommand_Change();
}

void frmMain::DoLookAhead() {
    const auto completion = CompleteFromLookAhead(commandText(), state_.sLookAhead);
    if (!completion) {
        return;
    }
    setProgrammaticText(completion->text);
    commandEdit()->setSelection(completion->selStart, completion->selLength);
}

bool frmMain::cmbCommandKeyPressEvent(QKeyEvent* event) {
    const auto code = keyPressCode(event);
    if (!code) {
        return false;
    }
    const bool consumed = cmbCommand_KeyPress(*code);
    // Enter is never handed on: the box would otherwise pick a list entry that matches the
    // text regardless of case, which the command line does not do.
    return consumed || *code == kEnter;
}

bool frmMain::cmbCommand_KeyPress(int keyCode) {
    const std::string text = commandText();
    if (keyCode == kEnter && !(text.size() > 0 && text.front() == ';')) {
        if (sendBlockedByTestRun()) {
            return true;
        }
        SendUserCommand(link_, 0, text);
        if (state_.bCmdTableChanged) {
            applyEditorAppendRule();
        }
        ui_.cmbCommand->setFocus();
        return true;
    }
    state_.bLookAheadPending = IsLookAheadKey(keyCode);
    return false;
}

void frmMain::cmbCommand_KeyUp() {
    if (state_.bLookAheadPending) {
        DoLookAhead();
        state_.bLookAheadPending = false;
        LookUpCommand(TrimSpaces(commandText()));
    }
    UpdateCommandLineStatus();
}

void frmMain::cmbCommand_Click() {
    LookUpCommand(TrimSpaces(commandText()));
    UpdateCommandLineStatus();
}

void frmMain::cmbCommand_Change() {
    state_.bUnsavedEdits = true;
    state_.bCmdTableChanged =
        CmdTableChangedAfterEdit(state_.bCmdTableChanged, listIndex_, state_.iFocusListIndex,
                                 commandText(), commandEntries());
    if (state_.bCmdTableChanged) {
        setCaptionModified();
    }
}

void frmMain::cmbCommand_GotFocus() {
    if (listIndex_ >= 0) {
        state_.iFocusListIndex = static_cast<std::int16_t>(std::min(listIndex_, 32767));
    }
}

void frmMain::selectEntry(int index) {
    if (index < 0 || index >= ui_.cmbCommand->count()) {
        return;
    }
    listIndex_ = index;
    ui_.cmbCommand->setCurrentIndex(index);
    // The box keeps its text when the index does not change; the entry's text is wanted.
    commandEdit()->setText(ui_.cmbCommand->itemText(index));
    cmbCommand_Click();
}

int frmMain::appendEntry(const std::string& text) {
    // Adding to an empty box makes the box select the entry and take its text: the text
    // is the one being added, so nothing is lost, and the selection is set by the caller.
    const QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    const QString before = commandEdit()->text();
    ui_.cmbCommand->addItem(shown);
    if (commandEdit()->text() != before) {
        commandEdit()->setText(before);
    }
    return ui_.cmbCommand->count() - 1;
}

// The append rule at the end of a send.
void frmMain::applyAppendRule() {
    appendCommandIfNew(false);
}

// The editor's form of the rule also offers the new entry to look-ahead.
void frmMain::applyEditorAppendRule() {
    appendCommandIfNew(true);
}

void frmMain::appendCommandIfNew(bool offerToLookAhead) {
    std::vector<std::string> entries = commandEntries();
    const std::size_t before = entries.size();
    const std::string text = commandText();
    const int select = ApplyAppendRule(entries, text);
    if (entries.size() > before) {
        const int index = appendEntry(text);
        if (offerToLookAhead && index >= 0 && index < 1000) {
            state_.sLookAhead[static_cast<std::size_t>(index)] = text;
        }
    }
    selectEntry(select);
}

void frmMain::selectNextEntry() {
    const auto next = NextEntryIndex(listIndex_, ui_.cmbCommand->count());
    if (!next) {
        return;
    }
    selectEntry(*next);
    LookUpCommand(ui_.cmbCommand->itemText(*next).toLatin1().toStdString());
}

void frmMain::clearCommandList() {
    listIndex_ = -1;
    ui_.cmbCommand->clear();
}

} // namespace kestrova
