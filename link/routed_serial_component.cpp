/*
 * Presents two serial backends as one and picks between them by port number. Configuration is
 * written to both, while opening, reading and writing go through active_, and a backend's events
 * are passed on only while it is the active one. The backends are borrowed and must outlive this
 * object, because its destructor still calls them.
 */
#include "link/routed_serial_component.h"

namespace kestrova {

RoutedSerialComponent::RoutedSerialComponent(SerialComponent& real, SerialComponent& simulated,
                                             std::set<int> simulatedNumbers)
    : real_(real), simulated_(simulated), simulatedNumbers_(std::move(simulatedNumbers)),
      active_(&real), number_(real.commPort()) {
    // Only the backend in use speaks; the other one is closed.
    for (SerialComponent* backend : {&real_, &simulated_}) {
        backend->setCommHandler([this, backend] {
            if (backend == active_) {
                raiseCommEvent();
            }
        });
        backend->setPortLostHandler([this, backend](const std::string& line) {
            if (backend == active_) {
                reportPortLost(line);
            }
        });
    }
    // active_ starts as the real backend; this call moves it to the simulated one if the starting
    // number is in the set.
    setCommPort(number_);
}

RoutedSerialComponent::~RoutedSerialComponent() {
    for (SerialComponent* backend : {&real_, &simulated_}) {
        // The handlers capture this, so they must not outlast the object.
        backend->setCommHandler({});
        backend->setPortLostHandler({});
    }
}

void RoutedSerialComponent::setCommPort(std::int16_t number) {
    SerialComponent* next = simulatedNumbers_.count(number) > 0 ? &simulated_ : &real_;
    if (next != active_ && active_->portOpen()) {
        active_->setPortOpen(false); // one port open at a time
    }
    number_ = number;
    active_ = next;
    active_->setCommPort(number);
}

void RoutedSerialComponent::setSettings(const std::string& settings) {
    real_.setSettings(settings);
    simulated_.setSettings(settings);
}

void RoutedSerialComponent::setRThreshold(int threshold) {
    real_.setRThreshold(threshold);
    simulated_.setRThreshold(threshold);
}

void RoutedSerialComponent::setOption(const std::string& name, int value) {
    real_.setOption(name, value);
    simulated_.setOption(name, value);
}

} // namespace kestrova
