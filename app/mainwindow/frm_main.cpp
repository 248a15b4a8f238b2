/*
 * Builds the main window and joins its widgets to the serial link. The constructor creates the
 * controls, toolbar, menus and status bar, starts the timer and passes link_, which gathers the
 * state, serial component, pane, pump, prompts and window, to AttachReceiveHandler. From then on
 * clicks and menu choices run the class's handlers or leave as signals, while keys arrive through
 * eventFilter. These paths share state_ and listIndex_, the selected command entry. Closing goes
 * through closeEvent, which can refuse before Form_Unload runs.
 */
#include "app/mainwindow/frm_main.h"

#include "app/mainwindow/command_line_status.h"
#include "app/mainwindow/port_down_mark.h"
#include "app/mainwindow/session_log.h"
#include "app/mainwindow/test_run_window.h"
#include "commands/toolbar_rules.h"
#include "framing/display.h"
#include "framing/frame_builder.h"
#include "link/receive_handler.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace kestrova {

namespace {

constexpr const char* kCaption = "Kestrova Tester";
constexpr int kTimer1IntervalMs = 1000;

// "Courier New" where the system has it, otherwise the system's fixed-width font.
QFont fixedFont(double pointSize) {
    QFont font = QFontDatabase::families().contains(QStringLiteral("Courier New"))
                     ? QFont(QStringLiteral("Courier New"))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    return font;
}

// Maps each byte to the character with the same code, so no byte value can fail to decode.
QString latin1(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Pictures for the toolbar: the style's standard icons, by key.
QIcon toolbarIcon(QStyle* style, std::string_view key) {
    struct KeyIcon {
        std::string_view key;
        QStyle::StandardPixmap pixmap;
    };
    static constexpr KeyIcon kIcons[] = {
        {"KEY_FILE_NEW", QStyle::SP_FileIcon},
        {"KEY_FILE_OPEN", QStyle::SP_DialogOpenButton},
        {"KEY_FILE_SAVE_AS", QStyle::SP_DialogSaveButton},
        {"KEY_HDR", QStyle::SP_FileDialogDetailedView},
        {"KEY_DISP", QStyle::SP_ComputerIcon},
        {"KEY_INS", QStyle::SP_ArrowDown},
        {"KEY_EXIT", QStyle::SP_DialogCloseButton},
    };
    for (const KeyIcon& k : kIcons) {
        if (k.key == key) {
            return style->standardIcon(k.pixmap);
        }
    }
    // A key without a picture gets a null icon, not an error.
    return {};
}

} // namespace

frmMain::frmMain(SerialComponent& comm, Prompts& prompts, EventPump& pump, QWidget* parent)
    : QMainWindow(parent), MsComm1_(comm), prompts_(prompts), pump_(pump),
      txtTerm_(nullptr), link_{state_, comm, txtTerm_, pump, prompts, *this, this} {
    programFolder_ = QCoreApplication::applicationDirPath().toStdString();
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    // The controls' twips were laid out for captions in an 8.25-point sans-serif font.
    QFont captions = QApplication::font();
    captions.setPointSizeF(8.25);
    // Set before the controls are built: child widgets inherit this font unless they are given
    // their own, as the command box and the pane are.
    setFont(captions);
    // Has to be the first of the build steps, because buildToolbar() parents the toolbar to the
    // central widget made here.
    buildControls();
    buildToolbar();
    buildMenus();
    buildStatusBar();
    placeDesignGeometry();

    Timer1_.setInterval(kTimer1IntervalMs);
    connect(&Timer1_, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    Timer1_.start();

    // Reads the starting state of the lock keys; later changes are followed from key presses in
    // followKeys().
    ReadSystemLockKeys(lockKeys_);
    showLockKeys();

    AttachReceiveHandler(link_);
    buildRecord();
}

frmMain::~frmMain() {
    // A run going puts the window's handler back when it stops: that must happen before the
    // handler is cleared, not later among the child widgets.
    delete testRun_;
    testRun_ = nullptr;
    // The component is handed in from outside and can outlive the window, so its handlers are
    // emptied to keep it from calling into a destroyed object.
    MsComm1_.setCommHandler({});
    MsComm1_.setPortLostHandler({});
}

void frmMain::buildControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    ui_.btnSend = new QPushButton(QStringLiteral("Send"), client);
    ui_.btnSend->setToolTip(QStringLiteral("Send the current command"));
    ui_.btnSendNext = new QPushButton(QStringLiteral("Send and select next"), client);
    ui_.btnSendNext->setToolTip(QStringLiteral("Send the current command then go to the next one"));
    ui_.btnReadCommand = new QPushButton(QStringLiteral("Do Read Card Command"), client);
    connect(ui_.btnSend, &QPushButton::clicked, this, [this] { btnSend_Click(); });
    connect(ui_.btnSendNext, &QPushButton::clicked, this, [this] { btnSendNext_Click(); });
    connect(ui_.btnReadCommand, &QPushButton::clicked, this, [this] { btnReadCommand_Click(); });

    ui_.Label1 =
        new QLabel(QStringLiteral(" Enter command here (Use \\Xnn to enter hex values)"), client);
    ui_.lblLineNumber = new QLabel(QStringLiteral("line"), client);
    ui_.lblLineNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    ui_.cmbCommand = new QComboBox(client);
    ui_.cmbCommand->setEditable(true);
    // The box's own conveniences would change the text or the list behind the editor's
    // back: no inline completion, no insertion on Enter.
    ui_.cmbCommand->setCompleter(nullptr);
    ui_.cmbCommand->setInsertPolicy(QComboBox::NoInsert);
    ui_.cmbCommand->setDuplicatesEnabled(true);
    ui_.cmbCommand->setMaxVisibleItems(20);
    ui_.cmbCommand->setFont(fixedFont(9.75));
    ui_.cmbCommand->setToolTip(QStringLiteral("Edit commands here"));
    // Stays disabled until the load sequence enables it.
    ui_.cmbCommand->setEnabled(false);
    // An editable combo box is the focus proxy of its inner line edit, so key and focus events
    // arrive at the box itself and the filter belongs here, not on the line edit.
    ui_.cmbCommand->installEventFilter(this);
    // textEdited fires for the operator's typing and not for text set by the program. listIndex_
    // is kept apart from the box's own current index, which stays on the old entry while the text
    // is typed over.
    connect(ui_.cmbCommand->lineEdit(), &QLineEdit::textEdited, this, [this] {
        listIndex_ = -1; // typing leaves the list entry that was selected
        cmbCommand_Change();
    });
    // activated reports a choice by the operator, even of the entry already current, and stays
    // quiet when the program sets the index. listIndex_ is stored first so that the handler sees
    // the new choice.
    connect(ui_.cmbCommand, &QComboBox::activated, this, [this](int index) {
        listIndex_ = index;
        cmbCommand_Click();
    });

    ui_.lblCmdDesc = new QLabel(client);
    ui_.lblCmdFmt = new QLabel(client);
    for (QLabel* label : {ui_.lblCmdDesc, ui_.lblCmdFmt}) {
        label->setFont(fixedFont(8.25));
        label->setAttribute(Qt::WA_TranslucentBackground);
        // Plain text keeps a description containing angle brackets from being read as markup.
        label->setTextFormat(Qt::PlainText);
    }
    ui_.Label1->setTextFormat(Qt::PlainText);
    ui_.lblLineNumber->setTextFormat(Qt::PlainText);

    ui_.btnClearSend = new QPushButton(QStringLiteral("Clear Display"), client);
    connect(ui_.btnClearSend, &QPushButton::clicked, this, [this] { btnClearSend_Click(); });
    ui_.chkClearEach =
        new QCheckBox(QStringLiteral("Automatically clear before each command"), client);
    // The state is applied through chkClearEach_Click both for the operator's clicks and for
    // the program setting the box, as long as the value changes.
    connect(ui_.chkClearEach, &QCheckBox::stateChanged, this, [this] { chkClearEach_Click(); });
    // A new box is unticked and has sent no signal yet, so this call also gives ClearMode its
    // starting value of 0.
    chkClearEach_Click(); // the tool tip tells the box's state from the start

    txtTerm_.widget()->setParent(client);
    txtTerm_.widget()->setFont(fixedFont(8.25));
}

void frmMain::buildToolbar() {
    ui_.Toolbar1 = new QToolBar(centralWidget());
    ui_.Toolbar1->setMovable(false);
    ui_.Toolbar1->setFloatable(false);
    ui_.Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The buttons and their drop-down menus follow the table from ToolbarButtons(). Each widget is
    // also stored under its key, which is how toolbarButton() and toolbarMenuItem() find it later.
    for (const ToolbarButtonSpec& spec : ToolbarButtons()) {
        auto* button = new QToolButton(ui_.Toolbar1);
        button->setText(latin1(spec.caption));
        button->setToolTip(latin1(spec.toolTip));
        button->setIcon(toolbarIcon(style(), spec.key));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        // The click handler captures this copy, so it doesn't depend on the table entry once the
        // loop has moved on.
        const std::string key(spec.key);
        button->setObjectName(QString::fromStdString(key));
        connect(button, &QToolButton::clicked, this, [this, key] { Toolbar1_ButtonClick(key); });
        if (!spec.menu.empty()) {
            auto* menu = new QMenu(button);
            for (const ToolbarMenuItem& item : spec.menu) {
                QAction* action = menu->addAction(latin1(item.caption));
                const std::string itemKey(item.key);
                action->setObjectName(QString::fromStdString(itemKey));
                connect(action, &QAction::triggered, this,
                        [this, itemKey] { Toolbar1_ButtonMenuClick(itemKey); });
                toolMenuItems_.emplace(itemKey, action);
            }
            button->setMenu(menu);
            // The button keeps its own click, which sends its key; the menu opens from the arrow
            // beside it.
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        ui_.Toolbar1->addWidget(button);
        toolButtons_.emplace(key, button);
    }
}

void frmMain::buildMenus() {
    // Creates an action, connects it and files it under its name for menuItem(). An action added
    // without a shortcut gets an empty key sequence, which means none.
    auto add = [this](QMenu* menu, const char* name, const QString& caption, auto handler,
                      QKeySequence shortcut = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, handler);
        menuItems_.emplace(name, action);
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(
        file, "mnuOpen", QStringLiteral("&Open"), [this] { mnuOpen_Click(); },
        QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addSeparator();
    add(
        file, "mnuFileSave0", QStringLiteral("&Save"), [this] { mnuFileSave_Click(0); },
        QKeySequence(Qt::CTRL | Qt::Key_S));
    add(file, "mnuFileSave1", QStringLiteral("Save &As"), [this] { mnuFileSave_Click(1); });
    add(file, "mnuSaveTerminalText", QStringLiteral("Save &Terminal Text As..."),
        [this] { mnuSaveTerminalText_Click(); });
    file->addSeparator();
    add(file, "mnuNew", QStringLiteral("&New"), [this] { mnuNew_Click(); });
    file->addSeparator();
    add(file, "mnuExit", QStringLiteral("&Exit"), [this] { mnuExit_Click(); });

    // A top-level item that acts when clicked.
    QAction* comms = menuBar()->addAction(QStringLiteral("&Comms"));
    comms->setObjectName(QStringLiteral("mnuComms"));
    // Forwarded as a signal, like the station, results and about items below: the window announces
    // the request and leaves the answer to whoever is connected.
    connect(comms, &QAction::triggered, this, &frmMain::commsRequested);
    menuItems_.emplace("mnuComms", comms);

    QMenu* misc = menuBar()->addMenu(QStringLiteral("&Misc"));
    add(misc, "mnuFont", QStringLiteral("Se&t Kestrova Window Font"), [this] { mnuFont_Click(); });
    add(misc, "mnuResetWindow", QStringLiteral("&Reset window to 800x600"),
        [this] { mnuResetWindow_Click(); });
    QAction* logToFile = add(misc, "mnuLogToFile", QStringLiteral("&Log to File..."),
                             [this] { mnuLogToFile_Click(); });
    // A checkable action flips its tick before triggered is sent, so mnuLogToFile_Click() runs
    // with the new state already showing.
    logToFile->setCheckable(true);
    misc->addSeparator();
    add(misc, "mnuRunScript", QStringLiteral("Run Test &Script..."),
        [this] { mnuRunScript_Click(); });
    buildTestRunMenu(misc);
    misc->addSeparator();
    add(misc, "mnuStation", QStringLiteral("Statio&n..."), [this] { emit stationRequested(); });
    add(misc, "mnuResults", QStringLiteral("Res&ults..."), [this] { emit resultsRequested(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, "mnuAbout", QStringLiteral("A&bout"), [this] { emit aboutRequested(); });
}

void frmMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    bar->setToolTip(QStringLiteral("Double-click leftmost panel to change com port"));
    bar->setFixedHeight(scale().toPixels(kStatusBarHeight));
    static constexpr const char* kIndicators[] = {"NUM", "CAPS", "INS"};
    // Panels 0 and 1 carry text and share the free width 3 to 2. Panels 2 to 4 are the key
    // indicators at the right, captioned by kIndicators[i - 2], so panel 4 reads INS;
    // showLockKeys() relies on this order.
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(bar);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        ui_.panels[i] = panel;
        if (i < 2) {
            bar->addWidget(panel, i == 0 ? 3 : 2);
        } else {
            panel->setText(QString::fromLatin1(kIndicators[i - 2]));
            panel->setAlignment(Qt::AlignCenter);
            panel->setMinimumWidth(scale().toPixels(600));
            bar->addPermanentWidget(panel);
        }
    }
    // A QLabel has no double-click signal, so eventFilter picks the event up and emits
    // portPanelDoubleClicked.
    ui_.panels[0]->installEventFilter(this);
    // Needs panel 0 to exist, and portShownDown() in turn needs this object, so neither works
    // before the status bar is built.
    portDownMark_ = std::make_unique<PortDownMark>(MsComm1_, ui_.panels[0]);
}

bool frmMain::portShownDown() const {
    return portDownMark_->down();
}

QLineEdit* frmMain::commandEdit() const {
    return ui_.cmbCommand->lineEdit();
}

QToolButton* frmMain::toolbarButton(std::string_view key) const {
    const auto it = toolButtons_.find(key);
    // An unknown key gives null, as in the two lookups below.
    return it == toolButtons_.end() ? nullptr : it->second;
}

QAction* frmMain::toolbarMenuItem(std::string_view key) const {
    const auto it = toolMenuItems_.find(key);
    return it == toolMenuItems_.end() ? nullptr : it->second;
}

QAction* frmMain::menuItem(std::string_view name) const {
    const auto it = menuItems_.find(name);
    return it == menuItems_.end() ? nullptr : it->second;
}

std::vector<std::string> frmMain::commandEntries() const {
    std::vector<std::string> entries;
    const int count = ui_.cmbCommand->count();
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Latin-1 turns the text back into bytes the way latin1() brought bytes in, one per
        // character.
        entries.push_back(ui_.cmbCommand->itemText(i).toLatin1().toStdString());
    }
    return entries;
}

std::string frmMain::commandText() const {
    return ui_.cmbCommand->currentText().toLatin1().toStdString();
}

void frmMain::UpdateCommandLineStatus() {
    const CommandLineStatus status =
        ComputeCommandLineStatus(listIndex_, ui_.cmbCommand->count(), commandText());
    setLabel(ui_.lblLineNumber, status.lineLabel);
    // Follows setLabel(), whose adjustSize() has just changed the label's width.
    keepLineNumberFlush();
    ui_.btnSend->setVisible(status.sendVisible);
    ui_.btnSendNext->setVisible(status.sendNextVisible);
}

void frmMain::SetHeaderCaption() {
    // A mode without a caption leaves the button's text as it was. The lookup result is used
    // directly, so the toolbar table must contain KEY_HDR; SetViewCaption() relies on KEY_DISP in
    // the same way.
    if (const auto caption = HeaderCaptionFor(state_.HeaderMode)) {
        toolbarButton("KEY_HDR")->setText(QString::fromStdString(*caption));
    }
}

void frmMain::SetViewCaption() {
    if (const auto caption = ViewCaptionFor(state_.ViewMode)) {
        toolbarButton("KEY_DISP")->setText(QString::fromStdString(*caption));
    }
}

void frmMain::setStatusPanel1(const std::string& text) {
    ui_.panels[0]->setText(QString::fromStdString(text));
}

void frmMain::setStatusPanel2(const std::string& text) {
    ui_.panels[1]->setText(QString::fromStdString(text));
}

void frmMain::btnClearSend_Click() {
    txtTerm_.clear();
    // The collected response goes together with the display, so text already cleared from view
    // doesn't linger in the state.
    state_.sResponse.clear();
    ui_.cmbCommand->setFocus();
}

void frmMain::chkClearEach_Click() {
    const bool ticked = ui_.chkClearEach->isChecked();
    state_.ClearMode = ticked ? 1 : 0;
    ui_.chkClearEach->setToolTip(
        ticked ? QStringLiteral("Clear data display after each command sent")
               : QStringLiteral("Don't clear data display after each command is sent"));
}

void frmMain::mnuFont_Click() {
    // An empty result leaves the present font in place.
    if (const auto chosen = prompts_.chooseFont(terminalFont())) {
        setTerminalFont(*chosen);
    }
}

void frmMain::mnuResetWindow_Click() {
    // Leaves the maximized, minimized or full-screen state first, so that the size set next
    // applies to a normal window.
    setWindowState(Qt::WindowNoState);
    setWindowSizeTwips(kResetWindowWidth, kResetWindowHeight);
}

void frmMain::mnuExit_Click() {
    // Goes through closeEvent(), so leaving by the menu meets the same guard and save question as
    // closing the window by its frame.
    close();
}

void frmMain::Timer1_Timer() {
    // The tick does no work of its own; it raises a flag in the shared state for other code to
    // read.
    state_.bTimerTick = true;
}

void frmMain::setTimer1Enabled(bool enabled) {
    if (enabled) {
        // Starting a timer that already runs begins a full new interval. Stopping it leaves
        // bTimerTick as it stands, so a tick already flagged remains.
        Timer1_.start();
    } else {
        Timer1_.stop();
    }
}

void frmMain::refreshTerminal() {
    // Pending pieces go into the pane first, then repaint() draws at once instead of queueing a
    // paint event, so the screen is current even while a long operation keeps the event loop
    // waiting.
    txtTerm_.flush();
    txtTerm_.widget()->viewport()->repaint();
}

void frmMain::showLockKeys() {
    // An indicator shows its key as on by being enabled; a key that is off appears greyed out.
    ui_.panels[2]->setEnabled(lockKeys_.numLock);
    ui_.panels[3]->setEnabled(lockKeys_.capsLock);
    ui_.panels[4]->setEnabled(lockKeys_.insert);
}

void frmMain::setCaption(const std::string& caption) {
    // Captions are read as UTF-8, unlike the Latin-1 used for labels and commands, because they
    // carry a file name.
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

void frmMain::setCaptionModified() {
    // With a.txt as the last file this reads "Kestrova Tester * (Modified: a.txt)".
    setCaption(std::string(kCaption) + " * (Modified: " + state_.LastFileOpened + ")");
}

void frmMain::setCaptionSaved() {
    setCaption(std::string(kCaption) + " (Saved: " + state_.LastFileOpened + ")");
}

void frmMain::setLabel(QLabel* label, std::string_view text) {
    label->setText(latin1(text));
    // Fits the label to its new text at once, keeping its top left corner where it is.
    label->adjustSize();
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Once unloaded_ is set, a further close passes straight through, without asking or unloading
    // a second time.
    if (unloaded_) {
        event->accept();
        return;
    }
    // The guard comes before the save question, so a close it refuses doesn't first make the
    // operator decide about saving. With no guard set, closing goes on.
    if (closeGuard_ && !closeGuard_()) {
        event->ignore();
        return;
    }
    if (state_.bUnsavedEdits) {
        const PromptAnswer answer = prompts_.message(
            "User entered commands changed but not saved. Do you wish to save now?",
            "Warning! Unsaved data", PromptButtons::YesNoCancel, PromptIcon::Question);
        if (answer == PromptAnswer::Yes) {
            // The edits are kept unless they really reached a file.
            if (mnuFileSave_Click(1) != SaveOutcome::Saved) {
                event->ignore();
                return;
            }
        } else if (answer != PromptAnswer::No) {
            // An answer that is neither Yes nor No counts as Cancel: the window stays open and the
            // edits stay in place.
            event->ignore();
            return;
        }
    }
    // Reached after the last point where the close could be refused, so the window isn't unloaded
    // and then kept open.
    Form_Unload();
    event->accept();
}

// Keeps the lock indicators and the set of held keys in step with the window's events. It just
// observes: it returns nothing, so the event travels on to the focused widget.
void frmMain::followKeys(QEvent* event) {
    struct TrackedKey {
        int qtKey;
        Key key;
    };
    static constexpr TrackedKey kTracked[] = {
        {Qt::Key_Alt, Key::Alt},
        {Qt::Key_O, Key::O},
        {Qt::Key_Return, Key::Enter},
        {Qt::Key_Enter, Key::Enter},
    };
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusOut || type == QEvent::WindowDeactivate) {
        trackedKeys_.releaseAll(); // releases elsewhere are not seen
        return;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // A key held down sends repeated events; skipping them makes a long hold count as one press
    // and one release.
    if (key->isAutoRepeat()) {
        return;
    }
    if (type == QEvent::KeyPress && TrackLockKey(lockKeys_, key->key())) {
        showLockKeys();
    }
    // Return and the keypad's Enter are separate keys to Qt but are tracked here as the same one.
    for (const TrackedKey& t : kTracked) {
        if (t.qtKey == key->key()) {
            type == QEvent::KeyPress ? trackedKeys_.press(t.key) : trackedKeys_.release(t.key);
        }
    }
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Every key event of the window passes its QWindow exactly once, whichever widget has
    // the focus; the widgets' own events would show a key once per parent it travels to.
    if (QWindow* window = windowHandle(); window != nullptr && window != lockKeyWindow_) {
        window->installEventFilter(this);
        lockKeyWindow_ = window;
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // No return here: the key is noted and then goes on to the widgets, where the command box may
    // handle it in its own case below.
    if (watched == lockKeyWindow_) {
        followKeys(event);
    }
    if (watched == ui_.panels[0] && event->type() == QEvent::MouseButtonDblClick) {
        emit portPanelDoubleClicked();
        return true;
    }
    if (watched == ui_.cmbCommand) {
        switch (event->type()) {
        case QEvent::KeyPress:
            // The handler's result decides the key's fate: true keeps it from the combo box, false
            // lets the box process it as usual.
            return cmbCommandKeyPressEvent(static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease:
            // Releases produced by auto-repeat are skipped, so holding a key runs
            // cmbCommand_KeyUp() once, when it is really let go.
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
                cmbCommand_KeyUp();
            }
            break;
        case QEvent::FocusIn:
            cmbCommand_GotFocus();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace kestrova
