#pragma once

#include "link/link_seams.h"

#include <QCoreApplication>

#include <functional>

namespace kestrova::test {

// Real event processing on a clock that only the sleeps move, so a 5-second wait costs no
// real time. `onPass` runs before each pass with its number (1, 2, ...).
class ScriptedPump : public EventPump {
public:
    void processEvents() override {
        ++passes;
        if (onPass) {
            onPass(passes);
        }
        QCoreApplication::processEvents();
    }
    void sleepMs(int ms) override { nowMs += ms; }
    double now() const override { return nowMs / 1000.0; }

    std::function<void(int pass)> onPass;
    int passes = 0;
    long long nowMs = 0;
};

} // namespace kestrova::test
