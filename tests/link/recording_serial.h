/*
 * Sits between a caller and another serial component, so a test can look at the writes while the
 * traffic still flows. Calls go down to the wrapped component, and its events and port-lost
 * reports come back up through this object's own handlers. The overrides openPort, readBytes and
 * writeBytes reach the inner component through its public setPortOpen, input and output.
 */
#pragma once

#include <string>
#include <vector>

#include "link/serial_component.h"

namespace kestrova::testing {

// Passes everything to another component and keeps a copy of every write.
class RecordingSerial : public SerialComponent {
public:
    explicit RecordingSerial(SerialComponent& inner) : inner_(inner) {
        // Both lambdas hold this, so the recorder must stay alive and in place while the inner
        // component can still raise events.
        inner_.setCommHandler([this] { raiseCommEvent(); });
        inner_.setPortLostHandler([this](const std::string& line) { reportPortLost(line); });
    }

    void setCommPort(std::int16_t number) override { inner_.setCommPort(number); }
    std::int16_t commPort() const override { return inner_.commPort(); }
    void setSettings(const std::string& settings) override { inner_.setSettings(settings); }
    std::string settings() const override { return inner_.settings(); }
    bool openPort(bool open) override { return inner_.setPortOpen(open); }
    bool portOpen() const override { return inner_.portOpen(); }
    std::string lastError() const override { return inner_.lastError(); }
    int lastErrorNumber() const override { return inner_.lastErrorNumber(); }
    bool cts() const override { return inner_.cts(); }
    bool dsr() const override { return inner_.dsr(); }
    int inBufferCount() override { return inner_.inBufferCount(); }
    void clearInBuffer() override { inner_.clearInBuffer(); }
    std::string readBytes() override {
        std::string bytes = inner_.input();
        // The arrivals belong to the read just made, so they are fetched after input() has
        // returned.
        setInputArrivals(inner_.lastInputArrivals());
        return bytes;
    }
    void writeBytes(const std::string& bytes) override {
        // Stored before it is passed on, so the entry is there even if output() raises an event at
        // once.
        writes.push_back(bytes);
        inner_.output(bytes);
    }
    int outBufferCount() override { return inner_.outBufferCount(); }
    void setRThreshold(int threshold) override { inner_.setRThreshold(threshold); }
    int rThreshold() const override { return inner_.rThreshold(); }
    int commEvent() const override { return inner_.commEvent(); }
    std::vector<std::string> portNames() override { return inner_.portNames(); }
    void setOption(const std::string& name, int value) override { inner_.setOption(name, value); }

    std::vector<std::string> writes;

private:
    // Not owned; it must outlive the recorder.
    SerialComponent& inner_;
};

} // namespace kestrova::testing
