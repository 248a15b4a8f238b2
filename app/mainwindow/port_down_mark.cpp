/*
 * Marks a status label while its serial port is lost, driven by the port's observer calls. A loss
 * sets the mark and puts the reason in the tool tip; the next opening clears both. The destructor
 * unregisters through the stored reference, so the port must outlive this object.
 */
#include "app/mainwindow/port_down_mark.h"

#include <QLabel>
#include <QPalette>

#include "app/mainwindow/outside_text.h"

namespace kestrova {

PortDownMark::PortDownMark(SerialComponent& port, QLabel* panel) : port_(port), panel_(panel) {
    port_.addObserver(this);
}

PortDownMark::~PortDownMark() {
    port_.removeObserver(this);
}

void PortDownMark::portOpenChanged(bool open) {
    // A close leaves the mark as it is, so one set by a loss stays until an opening.
    if (open) {
        show(false, {});
    }
}

void PortDownMark::portLost(const std::string& line) {
    show(true, line);
}

void PortDownMark::show(bool down, const std::string& why) {
    // Recorded before the label check, so down() stays right even after the label is destroyed.
    down_ = down;
    if (!panel_) {
        return;
    }
    QFont font = panel_->font();
    font.setStrikeOut(down);
    panel_->setFont(font);
    if (down) {
        QPalette greyed = panel_->palette();
        greyed.setColor(QPalette::WindowText,
                        greyed.color(QPalette::Disabled, QPalette::WindowText));
        panel_->setPalette(greyed);
    } else {
        panel_->setPalette(QPalette()); // the window's colours again
    }
    // Empty once it is back, so the status bar's own tip shows again.
    panel_->setToolTip(down ? PlainToolTip(OutsideText(why) +
                                           QStringLiteral("\nThe port is down until it is back."))
                            : QString());
}

} // namespace kestrova
