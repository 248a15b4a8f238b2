#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// Watches what passes through a serial component: the session record, the receive buffer's
// reset and the reconnect watcher listen here rather than in every backend. Calls arrive on
// the thread that uses the component, after the backend has acted.
class SerialObserver {
public:
    virtual ~SerialObserver() = default;
    // The port was opened (true) or closed (false) through setPortOpen. A failed open
    // reports nothing.
    virtual void portOpenChanged(bool open) { (void)open; }
    // Bytes handed to the port by output() while it was open.
    virtual void bytesWritten(std::string_view bytes) { (void)bytes; }
    // A chunk returned by input() (never empty).
    virtual void bytesRead(std::string_view bytes) { (void)bytes; }
    // The open port disappeared underneath us; it is closed by now.
    virtual void portLost(const std::string& line) { (void)line; }
};

// A run of bytes that reached the program together, and how long before they were read.
struct ByteArrival {
    std::size_t bytes = 0;
    double secondsBefore = 0.0;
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
    bool setPortOpen(bool open) {
        const bool wasOpen = portOpen();
        const bool ok = openPort(open);
        // An open reports even when the port already was open (a re-open); a close only
        // when something was open.
        if (ok && (open ? portOpen() : wasOpen)) {
            notify([open](SerialObserver& o) { o.portOpenChanged(open); });
        }
        return ok;
    }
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
    std::string input() {
        arrivals_.clear();
        std::string bytes = readBytes();
        if (!bytes.empty()) {
            notify([&bytes](SerialObserver& o) { o.bytesRead(bytes); });
        }
        return bytes;
    }
    // How the bytes of the last input() reached the program, in order: runs of bytes, each
    // with the seconds between its arrival and that input(). Bytes beyond the runs (all of
    // them, for a backend that cannot tell) count as arrived at the input() itself. The
    // receive rules and the wire trace take the device's timing from here, not from the
    // moment a receive pass came round to read.
    const std::vector<ByteArrival>& lastInputArrivals() const { return arrivals_; }

    // Transmits the bytes in order.
    void output(const std::string& bytes) {
        const bool open = portOpen();
        writeBytes(bytes);
        if (open && !bytes.empty()) {
            notify([&bytes](SerialObserver& o) { o.bytesWritten(bytes); });
        }
    }
    // Bytes not yet transmitted.
    virtual int outBufferCount() = 0;

    // 1: a receive event as soon as a byte is waiting; 0: no receive events.
    virtual void setRThreshold(int threshold) = 0;
    virtual int rThreshold() const = 0;

    // Code of the event being delivered (valid inside the handler).
    virtual int commEvent() const = 0;
    void setCommHandler(std::function<void()> handler) { commHandler_ = std::move(handler); }
    // The handler now set, so a face that borrows the event (a test run) can put it back.
    const std::function<void()>& commHandler() const { return commHandler_; }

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

    // Observers are not owned; one added twice is told once. Remove before it dies.
    void addObserver(SerialObserver* observer) {
        for (SerialObserver* known : observers_) {
            if (known == observer) {
                return;
            }
        }
        observers_.push_back(observer);
    }
    void removeObserver(SerialObserver* observer) {
        for (auto it = observers_.begin(); it != observers_.end(); ++it) {
            if (*it == observer) {
                observers_.erase(it);
                return;
            }
        }
    }

protected:
    // What the backends implement behind setPortOpen, input and output.
    virtual bool openPort(bool open) = 0;
    virtual std::string readBytes() = 0;
    virtual void writeBytes(const std::string& bytes) = 0;

    // For readBytes: how the bytes it returns arrived.
    void setInputArrivals(std::vector<ByteArrival> arrivals) { arrivals_ = std::move(arrivals); }

    void raiseCommEvent() {
        if (commHandler_) {
            commHandler_();
        }
    }
    void reportPortLost(const std::string& line) {
        notify([&line](SerialObserver& o) { o.portLost(line); });
        if (portLostHandler_) {
            portLostHandler_(line);
        }
    }

private:
    template <typename Call> void notify(Call call) {
        // A copy: an observer may add or remove observers while it is told.
        const std::vector<SerialObserver*> observers = observers_;
        for (SerialObserver* observer : observers) {
            call(*observer);
        }
    }

    std::vector<SerialObserver*> observers_;
    std::vector<ByteArrival> arrivals_;
    std::function<void()> commHandler_;
    std::function<void(const std::string&)> portLostHandler_;
};

// Name of the numeric option the send cycle writes before every output.
inline constexpr const char* kPerWriteOption = "PerWrite";
inline constexpr int kPerWriteOptionValue = 200;

} // namespace kestrova
