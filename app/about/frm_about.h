#pragma once

#include "app/about/sys_info.h"
#include "app/about/version_info.h"
#include "link/link_seams.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The About window: title, version, a one-line description, and a button that starts the
// system's system-information tool.
namespace kestrova {

class frmAbout : public QDialog {
    Q_OBJECT

public:
    // `registry` must outlive the window; `sysInfo` is used by "&System Info...".
    frmAbout(const Registry& registry, SysInfoHooks sysInfo, QWidget* parent = nullptr,
             VersionInfo info = ProgramVersionInfo());

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillLabels();
    void cmdSysInfo_Click();
    int px(int twips) const;

    const Registry& registry_;
    SysInfoHooks sysInfo_;
    VersionInfo info_;
    QLabel* picIcon_ = nullptr;
    QLabel* lblTitle_ = nullptr;
    QLabel* lblVersion_ = nullptr;
    QLabel* lblDescription_ = nullptr;
    QLabel* lblDisclaimer_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdSysInfo_ = nullptr;
};

// The "A&bout" command: shows the window, not modal, with the focus, lets events run until it
// is hidden, then unloads it. Returns only after the window has closed, or at once when the
// main window (its parent) is destroyed meanwhile.
void AboutCommand(QWidget* mainWindow, EventPump& pump, const Registry& registry,
                  SysInfoHooks sysInfo);

} // namespace kestrova
