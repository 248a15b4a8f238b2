#pragma once

#include "link/serial_component.h"

#include <QPointer>

class QLabel;

namespace kestrova {

// Shows on the port panel (status panel 1) that its port is down: from the moment the open
// port is lost until a port opens again, the panel's text is struck through and greyed, and
// its tool tip says so. The text itself stays as it is.
class PortDownMark : public SerialObserver {
public:
    PortDownMark(SerialComponent& port, QLabel* panel);
    ~PortDownMark() override;
    PortDownMark(const PortDownMark&) = delete;
    PortDownMark& operator=(const PortDownMark&) = delete;

    bool down() const { return down_; }

    void portOpenChanged(bool open) override;
    void portLost(const std::string& line) override;

private:
    void show(bool down, const std::string& why);

    SerialComponent& port_;
    QPointer<QLabel> panel_;
    bool down_ = false;
};

} // namespace kestrova
