#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrova {

// Event codes of the communication event.
enum CommEventCode : int {
    kCommEvSend = 1,
    kCommEvReceive = 2,
    kCommEvCts = 3,
    kCommEvDsr = 4,
    kCommEvCd = 5,
    kCommEvRing = 6,
    kCommEvEof = 7,
    kCommEvTransfer = 100,
    kCommErRxOver = 1008,
};

// The one serial component the program talks to. Ports are numbered ("COM" + n) on every
// system; backends map numbers to devices. The communication event is delivered through
// the handler, on the user-interface thread, only while that thread processes events.
class SerialComponent {
public:
    virtual ~SerialComponent() = default;

    virtual void setCommPort(std::int16_t number) = 0;
    virtual std::int16_t commPort() const = 0;
    // "COM" followed by the port number.
    std::string portName() const { return "COM" + std::to_string(commPort()); }

    // Line settings "baud,parity,data,stop", e.g. "9600,e,7,1". Kept as written; applied
    // at open.
    virtual void setSettings(const std::string& settings) = 0;
    virtual std::string settings() const = 0;

    // Opens or closes the port. Opening can fail; the reason is then in lastError().
    virtual bool setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    virtual std::string lastError() const = 0;
    // The system's number for the last failure (0 when the backend has none).
    virtual int lastErrorNumber() const { return 0; }

    virtual bool cts() const = 0;
    virtual bool dsr() const = 0;

    // Bytes waiting, including those the operating system holds for us.
    virtual int inBufferCount() = 0;
    virtual void clearInBuffer() = 0;
    // All waiting bytes, one char per byte; they are removed.
    virtual std::string input() = 0;
    // Transmits the bytes in order.
    virtual void output(const std::string& bytes) = 0;
    // Bytes not yet transmitted.
    virtual int outBufferCount() = 0;

    // 1: a receive event as soon as a byte is waiting; 0: no receive events.
    virtual void setRThreshold(int threshold) = 0;
    virtual int rThreshold() const = 0;

    // Code of the event being delivered (valid inside the handler).
    virtual int commEvent() const = 0;
    void setCommHandler(std::function<void()> handler) { commHandler_ = std::move(handler); }

    // Names ("COM1", ...) of the ports present on this machine.
    virtual std::vector<std::string> portNames() = 0;

    // Options the original component took that carry no behaviour in this program
    // (per-write and open-time options). Recorded so tests can see they are written.
    virtual void setOption(const std::string& name, int value) { (void)name, (void)value; }

    // Called once when an open port disappears underneath us (adapter unplugged, device
    // hung up). The port is closed by then; the text is one short line naming the port.
    void setPortLostHandler(std::function<void(const std::string&)> handler) {
        portLostHandler_ = std::move(handler);
    }

protected:
    void raiseCommEvent() {
        if (commHandler_) {
            commHandler_();
        }
    }
    void reportPortLost(const std::string& line) {
        if (portLostHandler_) {
            portLostHandler_(line);
        }
    }

private:
    std::function<void()> commHandler_;
    std::function<void(const std::string&)> portLostHandler_;
};

// Name of the numeric option the send cycle writes before every output.
inline constexpr const char* kPerWriteOption = "PerWrite";
inline constexpr int kPerWriteOptionValue = 200;

} // namespace kestrova
