#pragma once

#include <set>

#include "link/serial_component.h"

namespace kestrova {

// The window's one serial component when some port numbers lead to the simulated PIN-pad
// (the settings file maps them to "simulator"): those numbers open the simulated backend,
// every other number the real one. Settings, threshold and handlers reach both, so a
// switch of number finds the chosen backend configured.
class RoutedSerialComponent : public SerialComponent {
public:
    RoutedSerialComponent(SerialComponent& real, SerialComponent& simulated,
                          std::set<int> simulatedNumbers);
    ~RoutedSerialComponent() override;
    RoutedSerialComponent(const RoutedSerialComponent&) = delete;
    RoutedSerialComponent& operator=(const RoutedSerialComponent&) = delete;

    // The backend the current port number leads to.
    SerialComponent& active() const { return *active_; }

    void setCommPort(std::int16_t number) override;
    std::int16_t commPort() const override { return number_; }
    void setSettings(const std::string& settings) override;
    std::string settings() const override { return active_->settings(); }
    bool openPort(bool open) override { return active_->setPortOpen(open); }
    bool portOpen() const override { return active_->portOpen(); }
    std::string lastError() const override { return active_->lastError(); }
    int lastErrorNumber() const override { return active_->lastErrorNumber(); }
    bool cts() const override { return active_->cts(); }
    bool dsr() const override { return active_->dsr(); }
    int inBufferCount() override { return active_->inBufferCount(); }
    void clearInBuffer() override { active_->clearInBuffer(); }
    std::string readBytes() override {
        std::string bytes = active_->input();
        setInputArrivals(active_->lastInputArrivals());
        return bytes;
    }
    void writeBytes(const std::string& bytes) override { active_->output(bytes); }
    int outBufferCount() override { return active_->outBufferCount(); }
    void setRThreshold(int threshold) override;
    int rThreshold() const override { return active_->rThreshold(); }
    int commEvent() const override { return active_->commEvent(); }
    // The real backend lists the simulator's numbers too (from the port map).
    std::vector<std::string> portNames() override { return real_.portNames(); }
    void setOption(const std::string& name, int value) override;

private:
    SerialComponent& real_;
    SerialComponent& simulated_;
    std::set<int> simulatedNumbers_;
    SerialComponent* active_;
    std::int16_t number_;
};

} // namespace kestrova
