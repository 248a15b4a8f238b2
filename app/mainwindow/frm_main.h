#pragma once

#include "app/mainwindow/lock_keys.h"
#include "app/mainwindow/main_layout.h"
#include "app/mainwindow/prompts.h"
#include "app/mainwindow/terminal_pane.h"
#include "link/link_context.h"
#include "link/link_seams.h"
#include "link/serial_component.h"
#include "ports/key_state.h"
#include "ports/open_port_context.h"
#include "record/record_header.h"
#include "state/settings_io.h"
#include "state/window_state.h"

#include <QMainWindow>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;

namespace kestrova {

class TestRunWindow;
class FindBar;
class SessionLog;
class PortDownMark;

// The controls of the main window, by their design names.
struct MainControls {
    QToolBar* Toolbar1 = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnSendNext = nullptr;
    QPushButton* btnReadCommand = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblLineNumber = nullptr;
    QComboBox* cmbCommand = nullptr;
    QLabel* lblCmdDesc = nullptr;
    QLabel* lblCmdFmt = nullptr;
    QPushButton* btnClearSend = nullptr;
    QCheckBox* chkClearEach = nullptr;
    QLabel* panels[5] = {}; // status bar panels 1 to 5 at indices 0 to 4
};

// How a Save or Save As ended.
enum class SaveOutcome { Saved, Cancelled, Failed };

// The program's main window. It owns the working state, the terminal pane and the link
// context; the serial component, the prompts and the event pump are given to it so tests
// can pass a simulated device, scripted answers and a scripted pump.
class frmMain : public QMainWindow,
                public LinkWindowHooks,
                public CommandListHooks,
                public PortWindowHooks {
    Q_OBJECT

public:
    frmMain(SerialComponent& comm, Prompts& prompts, EventPump& pump, QWidget* parent = nullptr);
    ~frmMain() override;

    WindowState& state() { return state_; }
    TerminalPane& terminal() { return txtTerm_; }
    LinkContext& link() { return link_; }
    SerialComponent& comm() { return MsComm1_; }
    const MainControls& controls() const { return ui_; }
    QLineEdit* commandEdit() const;
    QToolButton* toolbarButton(std::string_view key) const;
    QAction* toolbarMenuItem(std::string_view key) const;
    QAction* menuItem(std::string_view name) const; // "mnuOpen", "mnuFileSave0", ...
    QTimer& timer1() { return Timer1_; }
    TwipsScale scale() const;

    // The command list: entries as stored, the selected index (-1 for none, as after the
    // operator edits the text), the box's text. Texts are bytes shown as Latin-1.
    std::vector<std::string> commandEntries() const;
    int selectedIndex() const { return listIndex_; }
    std::string commandText() const;
    // Selects an entry as the program does: the text follows and the click handling runs.
    void selectEntry(int index);
    // Adds an entry at the end of the list without touching the text or the selection;
    // returns its index.
    int appendEntry(const std::string& text);

    // --- Window: status, captions, small handlers --------------------------------------
    void UpdateCommandLineStatus();
    void SetHeaderCaption();
    void SetViewCaption();
    void setStatusPanel1(const std::string& text) override;
    void setStatusPanel2(const std::string& text) override;
    void setHeaderCaption() override { SetHeaderCaption(); }
    void btnClearSend_Click();
    void chkClearEach_Click();
    void mnuFont_Click();
    void mnuResetWindow_Click();
    void mnuExit_Click();
    void Timer1_Timer();
    LockKeyState lockKeys() const { return lockKeys_; }
    // Alt, O and Enter as the window's key events leave them, for the UDV opener's wait.
    TrackedKeyState& trackedKeys() { return trackedKeys_; }

    // --- PortWindowHooks ---------------------------------------------------------------
    void refreshTerminal() override;
    void setTimer1Enabled(bool enabled) override;

    // --- Catalogue and editor ----------------------------------------------------------
    void LookUpCommand(std::string_view text);
    void DoLookAhead();
    // Key press with the character code the key produces; true when the key was consumed.
    bool cmbCommand_KeyPress(int keyCode);
    void cmbCommand_KeyUp();
    void cmbCommand_Click();
    void cmbCommand_Change();
    void cmbCommand_GotFocus();

    // --- Toolbar -----------------------------------------------------------------------
    void Toolbar1_ButtonClick(std::string_view key);
    void Toolbar1_ButtonMenuClick(std::string_view key);
    void SetInsCaption();

    // --- Command-set files -------------------------------------------------------------
    // False when the file could not be read (reported when `report` is set); the list
    // is then as it was.
    bool LoadFile(const std::string& path, bool report = true);
    bool CheckForUnsavedData();
    void mnuOpen_Click();
    SaveOutcome mnuFileSave_Click(int index);
    void mnuNew_Click();
    void toolbarNew();

    // --- Test runs (Misc > Run Test Script..., Run Again, the recent scripts) ----------
    void mnuRunScript_Click();
    // Runs the last script again (F5), or the recent entry `index` (0 the most recent).
    void mnuRunAgain_Click();
    void mnuRecentScript_Click(std::size_t index);
    // Parses the script and runs it against the open port; false when it did not start. A
    // script file that exists goes to the front of the recent scripts either way.
    bool runTestScript(const std::string& path);
    TestRunWindow* testRunWindow() const { return testRun_; }
    bool testRunGoing() const { return testRunGoing_; }
    // Most recent first, at most five; read and written with the settings.
    const std::vector<std::string>& recentScripts() const { return recentScripts_; }

    // --- Sends -------------------------------------------------------------------------
    void btnSend_Click();
    void btnSendNext_Click();
    void btnReadCommand_Click();

    // --- CommandListHooks (the end of a send) ------------------------------------------
    void applyAppendRule() override;
    void selectNextEntry() override;
    void updateCommandLineStatus() override { UpdateCommandLineStatus(); }

    // --- Settings and placement --------------------------------------------------------
    FontSpec terminalFont() const;
    // The settings the window keeps (framing, view, clear mode, last file, font) as it has them.
    LoadedSettings windowSettings() const;
    void setTerminalFont(const FontSpec& font);
    // Reads the settings into the window: modes, last file and the terminal font. The port
    // number and line settings come back for the serial component.
    LoadedSettings LoadSettings(const ProfileText& profile);
    void SaveSettings(ProfileText& profile, std::int16_t comPort,
                      const std::string& settings) const;
    Placement currentPlacement() const;
    // Normal state first, then the four values, then the stored state.
    void applyPlacement(const Placement& placement);
    Placement LoadWindowPlacement(const ProfileText& profile) const;
    void SaveWindowPlacement(ProfileText& profile) const;
    // The settings file the shutdown writes; empty: nothing is written.
    void setIniFileName(const std::string& path) { iniFileName_ = path; }
    // The shutdown: settings, placement, port closed. Runs once.
    void Form_Unload();
    bool unloaded() const { return unloaded_; }
    // The program's folder, where the file dialogs start (the executable's folder unless
    // set).
    void setProgramFolder(const std::string& folder) { programFolder_ = folder; }
    const std::string& programFolder() const { return programFolder_; }

    // Lays the controls out for the window's current size (also run by every resize).
    void layOut();

    // --- The record of the session: log, find bar, the pane saved -----------------------
    SessionLog& sessionLog() { return *sessionLog_; }
    FindBar* findBar() const { return findBar_; }
    // The status-bar indicator shown while the session is logged.
    QLabel* logIndicator() const { return logIndicator_; }
    // True while panel 1 shows its port as down (lost and not opened since).
    bool portShownDown() const;
    // What the record's headers say: this program, the port and its line settings now, the
    // settings file. The port's device comes from the source set here (none: not named).
    RecordHeader recordHeader() const;
    void setDevicePathSource(std::function<std::string(std::int16_t)> source) {
        devicePathOf_ = std::move(source);
    }
    const std::string& iniFileName() const { return iniFileName_; }
    // Asked first when the window closes (Exit, the close box): false keeps it open. The
    // station window's closing goes here, so it asks about a unit under test before the
    // main window's own questions.
    void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }
    void mnuLogToFile_Click();
    void mnuSaveTerminalText_Click();

signals:
    void aboutRequested();
    void commsRequested();
    void portPanelDoubleClicked();
    // Misc > Station...: the program opens the station window.
    void stationRequested();
    // Misc > Results...: the program opens the Results window.
    void resultsRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool cmbCommandKeyPressEvent(QKeyEvent* event);
    void buildControls();
    void buildToolbar();
    void buildMenus();
    void buildStatusBar();
    void placeDesignGeometry();
    void placeControl(QWidget* widget, const TwipsRect& rect) const;
    void moveControlLeft(QWidget* widget, int leftTwips) const;
    int widthTwips(const QWidget* widget) const;
    void keepLineNumberFlush();
    void showLockKeys();
    void followKeys(QEvent* event);
    void setCaption(const std::string& caption);
    void setCaptionModified();
    void setCaptionSaved();
    void setLabel(QLabel* label, std::string_view text);
    void setProgrammaticText(const std::string& text);
    void runToolbarKey(std::string_view key);
    void clearCommandList();
    void applyEditorAppendRule();
    void appendCommandIfNew(bool offerToLookAhead);
    std::string commandDialogFile();
    std::array<int, 2> windowSizeTwips() const;
    void setWindowSizeTwips(int width, int height);
    void setTestRunGoing(bool going);
    void buildTestRunMenu(QMenu* misc);
    void showRecentScripts();
    bool showRunningTestRun();
    // True (with a beep) while a test run owns the port.
    bool sendBlockedByTestRun();

    SerialComponent& MsComm1_;
    Prompts& prompts_;
    EventPump& pump_;
    WindowState state_;
    MainControls ui_;
    TerminalPane txtTerm_;
    LinkContext link_;
    QTimer Timer1_;
    std::map<std::string, QToolButton*, std::less<>> toolButtons_;
    std::map<std::string, QAction*, std::less<>> toolMenuItems_;
    std::map<std::string, QAction*, std::less<>> menuItems_;
    LockKeyState lockKeys_;
    TrackedKeyState trackedKeys_;

    int listIndex_ = -1;         // the selected entry, -1 once the operator edits the text
    int lineNumberRight_ = 0;    // right edge of lblLineNumber, twips
    std::string dialogFileName_; // the file dialogs share their last file name
    std::string iniFileName_;
    std::string programFolder_;
    bool unloaded_ = false;
    QObject* lockKeyWindow_ = nullptr; // the QWindow whose key events the indicators follow
    TestRunWindow* testRun_ = nullptr; // made on first use, a child of the window
    bool testRunGoing_ = false;
    std::vector<std::string> recentScripts_;

    void buildRecord();
    void showLogging(bool active);
    // Marks panel 1 while the port is lost.
    std::unique_ptr<PortDownMark> portDownMark_;
    std::function<std::string(std::int16_t)> devicePathOf_;
    std::function<bool()> closeGuard_;
    QLabel* logIndicator_ = nullptr; // a child of the status bar
    // Last, so it goes first: it stops watching the pane and the link before they go.
    std::unique_ptr<SessionLog> sessionLog_;
    FindBar* findBar_ = nullptr; // a child of the pane
};

} // namespace kestrova
