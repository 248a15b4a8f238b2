// Placement of the main window's controls from their design twips, and the resize rules.
#include "app/mainwindow/frm_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QToolBar>

namespace kestrova {

TwipsScale frmMain::scale() const {
    const double dpi = logicalDpiX();
    return TwipsScale{dpi > 0 ? dpi : 96.0};
}

void frmMain::placeControl(QWidget* widget, const TwipsRect& rect) const {
    const TwipsScale s = scale();
    widget->setGeometry(s.toPixels(rect.left), s.toPixels(rect.top), s.toPixels(rect.width),
                        s.toPixels(rect.height));
}

void frmMain::moveControlLeft(QWidget* widget, int leftTwips) const {
    widget->move(scale().toPixels(leftTwips), widget->y());
}

int frmMain::widthTwips(const QWidget* widget) const {
    return scale().toTwips(widget->width());
}

void frmMain::placeDesignGeometry() {
    const struct {
        const char* name;
        QWidget* widget;
    } controls[] = {
        {"btnSend", ui_.btnSend},
        {"btnSendNext", ui_.btnSendNext},
        {"btnReadCommand", ui_.btnReadCommand},
        {"Label1", ui_.Label1},
        {"lblLineNumber", ui_.lblLineNumber},
        {"cmbCommand", ui_.cmbCommand},
        {"lblCmdDesc", ui_.lblCmdDesc},
        {"lblCmdFmt", ui_.lblCmdFmt},
        {"btnClearSend", ui_.btnClearSend},
        {"chkClearEach", ui_.chkClearEach},
        {"txtTerm", txtTerm_.widget()},
        {"Toolbar1", ui_.Toolbar1},
    };
    for (const auto& c : controls) {
        placeControl(c.widget, DesignPlacement(c.name));
    }
    // Captions were measured for a narrower font than most systems have: a button or box
    // whose caption does not fit grows to the right, and the layout rules work with the
    // width it has.
    for (QWidget* w :
         {static_cast<QWidget*>(ui_.btnSend), static_cast<QWidget*>(ui_.btnSendNext),
          static_cast<QWidget*>(ui_.btnReadCommand), static_cast<QWidget*>(ui_.btnClearSend),
          static_cast<QWidget*>(ui_.chkClearEach)}) {
        if (w->sizeHint().width() > w->width()) {
            w->resize(w->sizeHint().width(), w->height());
        }
    }
    // Labels that size themselves to their text keep only their top left corner.
    for (QLabel* label : {ui_.Label1, ui_.lblLineNumber, ui_.lblCmdDesc, ui_.lblCmdFmt}) {
        label->adjustSize();
    }
    const TwipsRect lineNumber = DesignPlacement("lblLineNumber");
    lineNumberRight_ = lineNumber.left + lineNumber.width;
    keepLineNumberFlush();

    const TwipsScale s = scale();
    move(s.toPixels(kDesignWindow.left), s.toPixels(kDesignWindow.top));
    setWindowSizeTwips(kDesignWindow.width, kDesignWindow.height);
}

// The line label is right-aligned: a caption of another length keeps its right edge.
void frmMain::keepLineNumberFlush() {
    moveControlLeft(ui_.lblLineNumber, lineNumberRight_ - widthTwips(ui_.lblLineNumber));
}

// The window's size is the size of everything the program draws, menu bar and status bar
// included; the frame a window manager adds is not counted, as it is known only some time
// after the window is shown and differs from one manager to the next. Positions are those
// of the frame's corner, as move() takes them.
std::array<int, 2> frmMain::windowSizeTwips() const {
    const TwipsScale s = scale();
    return {s.toTwips(width()), s.toTwips(height())};
}

void frmMain::setWindowSizeTwips(int width, int height) {
    const TwipsScale s = scale();
    resize(s.toPixels(width), s.toPixels(height));
}

void frmMain::layOut() {
    // The toolbar is aligned to the top whatever the window's state.
    ui_.Toolbar1->setGeometry(0, 0, centralWidget()->width(), scale().toPixels(kToolbarHeight));
    if (isMinimized() || isMaximized() || isFullScreen()) {
        return;
    }
    const auto [width, height] = windowSizeTwips();
    ResizeInput in;
    in.windowWidth = width;
    in.windowHeight = height;
    in.chkClearEachWidth = widthTwips(ui_.chkClearEach);
    in.btnClearSendWidth = widthTwips(ui_.btnClearSend);
    in.lblLineNumberWidth = widthTwips(ui_.lblLineNumber);
    const auto layout = ComputeResizeLayout(in);
    if (!layout) {
        return;
    }
    if (layout->snapTo) {
        setWindowSizeTwips((*layout->snapTo)[0], (*layout->snapTo)[1]);
    }
    const TwipsScale s = scale();
    QWidget* term = txtTerm_.widget();
    term->resize(s.toPixels(layout->txtTermWidth), s.toPixels(layout->txtTermHeight));
    ui_.cmbCommand->resize(s.toPixels(layout->cmbCommandWidth), ui_.cmbCommand->height());
    moveControlLeft(ui_.chkClearEach, layout->chkClearEachLeft);
    moveControlLeft(ui_.btnClearSend, layout->btnClearSendLeft);
    moveControlLeft(ui_.lblLineNumber, layout->lblLineNumberLeft);
    lineNumberRight_ = layout->lblLineNumberLeft + in.lblLineNumberWidth;
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layOut();
}

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        layOut(); // a window restored from maximized takes its normal layout again
    }
}

Placement frmMain::currentPlacement() const {
    const TwipsScale s = scale();
    Placement p;
    p.top = s.toTwips(pos().y());
    p.left = s.toTwips(pos().x());
    p.width = s.toTwips(width());
    p.height = s.toTwips(height());
    p.windowState = isMinimized() ? 1 : (isMaximized() ? 2 : 0);
    return p;
}

void frmMain::applyPlacement(const Placement& placement) {
    setWindowState(Qt::WindowNoState);
    const TwipsScale s = scale();
    move(s.toPixels(placement.left), s.toPixels(placement.top));
    setWindowSizeTwips(placement.width, placement.height);
    if (placement.windowState == 1) {
        setWindowState(Qt::WindowMinimized);
    } else if (placement.windowState == 2) {
        setWindowState(Qt::WindowMaximized);
    }
}

Placement frmMain::LoadWindowPlacement(const ProfileText& profile) const {
    const TwipsScale s = scale();
    const QScreen* display = screen();
    const QRect area = display != nullptr ? display->geometry() : QRect(0, 0, 1024, 768);
    return kestrova::LoadWindowPlacement(profile, currentPlacement(), s.toTwips(area.width()),
                                         s.toTwips(area.height()));
}

void frmMain::SaveWindowPlacement(ProfileText& profile) const {
    kestrova::SaveWindowPlacement(profile, currentPlacement());
}

} // namespace kestrova
