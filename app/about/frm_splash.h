#pragma once

#include "app/about/version_info.h"
#include "link/link_seams.h"

#include <QFrame>

class QLabel;

// The start-up splash: company, title, part number, version and the logo. Any click on it or
// any key press unloads it (hides it; its owner destroys it).
namespace kestrova {

class frmSplash : public QFrame {
    Q_OBJECT

public:
    explicit frmSplash(VersionInfo info = ProgramVersionInfo(), QWidget* parent = nullptr);

    // Hides the window; the start-up wait sees it gone.
    void unload();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillLabels();
    void placeLabel(QLabel* label, int left, int top, bool keepRightEdge = false);
    int px(int twips) const;

    VersionInfo info_;
    QFrame* frame_ = nullptr;
    QLabel* lblCompanyProduct_ = nullptr;
    QLabel* lblProductName_ = nullptr;
    QLabel* lblPartNum_ = nullptr;
    QLabel* lblVersion_ = nullptr;
    QLabel* lblPlatform_ = nullptr;
    QLabel* imgLogo_ = nullptr;
    QLabel* lblCopyright_ = nullptr;
    QLabel* lblWarning_ = nullptr;
};

// The start of `Main`: shows the splash with the focus, waits up to 5 seconds or until the
// operator dismisses it, then unloads it.
void ShowSplash(EventPump& pump);

} // namespace kestrova
