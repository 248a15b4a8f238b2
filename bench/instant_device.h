#pragma once

// For the test-run benchmarks: a device that costs nothing, and the process's peak memory.

#include <QTimer>

#include <cstdio>
#include <string>
#include <sys/resource.h>

#include "framing/control_chars.h"
#include "framing/frame_builder.h"
#include "link/serial_component.h"

namespace kestrova {

// Peak resident size of this process so far, in kB.
inline long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The same from the system's own count for this program image (VmHWM), which unlike the
// resource usage does not carry a parent's peak across fork and exec.
inline long peakResidentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return peakRssKb();
    }
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kb >= 0 ? kb : peakRssKb();
}

// A device with no line between it and the host and no memory of its own: every frame it
// is sent is answered at once with ACK and the firmware response (or the ACK alone),
// announced from the event loop like a port's bytes. (The simulated PIN-pad's model records every frame it receives,
// which would hide the run's own memory use.)
class InstantDevice : public SerialComponent {
public:
    explicit InstantDevice(bool ackOnly = false) : answer_(1, ACK) {
        std::string response = std::string(1, STX) + "44KT-PP 01.02.03" + ETX;
        AddLRC(response);
        if (!ackOnly) {
            answer_ += response;
        }
    }
    void setCommPort(std::int16_t) override {}
    std::int16_t commPort() const override { return 1; }
    void setSettings(const std::string&) override {}
    std::string settings() const override { return "9600,n,8,1"; }
    bool openPort(bool open) override {
        open_ = open;
        return true;
    }
    bool portOpen() const override { return open_; }
    std::string lastError() const override { return {}; }
    bool cts() const override { return true; }
    bool dsr() const override { return true; }
    int inBufferCount() override { return static_cast<int>(rx_.size()); }
    void clearInBuffer() override { rx_.clear(); }
    std::string readBytes() override {
        std::string bytes;
        bytes.swap(rx_);
        return bytes;
    }
    void writeBytes(const std::string& bytes) override {
        for (const char c : bytes) {
            if (c == STX) {
                rx_ += answer_;
            }
        }
        if (!rx_.empty() && threshold_ == 1 && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, [this] {
                pending_ = false;
                raiseCommEvent();
            });
        }
    }
    int outBufferCount() override { return 0; }
    void setRThreshold(int threshold) override { threshold_ = threshold; }
    int rThreshold() const override { return threshold_; }
    int commEvent() const override { return kCommEvReceive; }
    std::vector<std::string> portNames() override { return {"COM1"}; }

private:
    std::string answer_;
    std::string rx_;
    bool open_ = false;
    int threshold_ = 0;
    bool pending_ = false;
};

} // namespace kestrova
