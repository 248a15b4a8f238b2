#include "headless/stop_signals.h"

namespace kestrova {

// Systems without a signal descriptor: Ctrl+C ends the program the usual way (the system
// closes the port; no report is written for an interrupted run).
struct StopSignals::Impl {};

StopSignals::StopSignals(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {}

StopSignals::~StopSignals() = default;

bool StopSignals::active() const {
    return false;
}

} // namespace kestrova
