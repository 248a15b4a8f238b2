#pragma once

#include <QElapsedTimer>

#include "link/link_seams.h"

namespace kestrova {

// The real event pump: Qt's event processing, a blocking sleep and a monotonic clock.
class QtEventPump : public EventPump {
public:
    QtEventPump();
    void processEvents() override;
    void sleepMs(int ms) override;
    double now() const override;

private:
    QElapsedTimer clock_;
};

} // namespace kestrova
