#pragma once

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>

#include "ports/open_port_context.h"
#include "ports/registry.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// The interface selection dialog: choose a port from the port list, test it, configure an
// ordinary port's line settings, rescan after a USB device came or went.
namespace kestrova {

// What the dialog works with besides the openers' context.
struct InterfaceEnvironment {
    PortOpenContext& open;
    // Read again by Rescan.
    Registry& registry;
    // Shows the serial component's own settings dialog for its current port.
    std::function<bool(SerialComponent&, QWidget*)> configurePort;
    // The device a port number is on this system, for the list's tool tip; empty when none.
    std::function<std::string(std::int16_t)> deviceForPort;
    // Where the keyboard cannot be asked directly, the dialog tells this of the keys pressed
    // and released in it, so the UDV opener's wait for released keys sees them.
    TrackedKeyState* trackedKeys = nullptr;
    // What the system knows of the device behind a port number (see port_facts.h), added to
    // the list's tool tip; empty: the tool tip names the device only.
    std::function<std::string(std::int16_t)> portFacts = {};
};

// The device of a port number under this system's naming rules, without any port map.
std::string SystemDeviceForPort(std::int16_t number);

// What the list's tool tip says about an entry.
std::string DeviceHint(const std::string& entry,
                       const std::function<std::string(std::int16_t)>& deviceForPort);

// The tool tip: DeviceHint, then what `portFacts` tells of the port's device on lines of
// their own.
std::string DeviceTip(const std::string& entry,
                      const std::function<std::string(std::int16_t)>& deviceForPort,
                      const std::function<std::string(std::int16_t)>& portFacts);

// The controls, by their design names.
struct InterfaceControls {
    QComboBox* lstComPort = nullptr;
    QGroupBox* Frame1 = nullptr;
    QPushButton* btnTestPort = nullptr;
    QLabel* pctTestResult = nullptr;
    QLabel* lblTestResult = nullptr;
    QPushButton* btnRescan = nullptr;
    QPushButton* btnConfigCommPort = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* OKButton = nullptr;
};

class frmInterface : public QDialog {
    Q_OBJECT

public:
    // Creating the dialog loads it; each showing after a close takes a new one.
    explicit frmInterface(InterfaceEnvironment environment, QWidget* parent = nullptr);
    ~frmInterface() override;

    const InterfaceControls& controls() const { return ui_; }
    QTimer& timer1() { return Timer1_; }
    std::int16_t resultTicks() const { return iResultTicks_; }
    bool showFailed() const { return bShowFailed_; }
    bool showPassed() const { return bShowPassed_; }
    // Index (1 to 4) of the picture shown in pctTestResult.
    int pictureIndex() const { return pictureIndex_; }
    // Twips to pixels at the dialog's logical resolution.
    int px(int twips) const;

    // --- Events, as the design names them ------------------------------------------------
    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void lstComPort_Click();
    void lstComPort_Scroll();
    void lstComPort_GotFocus();
    void btnTestPort_Click();
    void btnConfigCommPort_Click();
    void btnRescan_Click();
    void OKButton_Click();
    void CancelButton_Click();
    void Timer1_Timer();

    // Escape and the close box end the dialog as Cancel does.
    void reject() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void showPicture(int index);
    void setResultCaption(const QString& caption);
    // The entry the list shows as selected, as bytes; nothing when no item is selected.
    bool selectedEntry(std::string& entry, int& index) const;
    void takeSelection();
    void showDeviceHint();
    QString tipFor(const std::string& entry) const;

    InterfaceEnvironment env_;
    InterfaceControls ui_;
    QTimer Timer1_;

    std::int16_t iResultTicks_ = 0;
    bool bShowFailed_ = false;
    bool bShowPassed_ = false;
    bool bBlinkPhase_ = false;
    int pictureIndex_ = 1;
    bool unloaded_ = false;
    bool testing_ = false;
    bool inWheel_ = false;
};

} // namespace kestrova
