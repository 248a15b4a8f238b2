#pragma once

#include <QSerialPort>
#include <QTimer>
#include <chrono>
#include <deque>
#include <memory>

#include "link/arrival_watch.h"
#include "link/port_numbering.h"
#include "link/serial_component.h"

namespace kestrova {

// The serial component on a real port, through QSerialPort. Events reach the handler from
// the event loop of the thread that owns the component (the user-interface thread).
class QtSerialComponent : public SerialComponent {
public:
    // Qt's own receive buffer stops growing here; reaching it raises the overflow event.
    static constexpr qint64 kReadBufferLimit = 64 * 1024;
    // How often CTS and DSR are read while the port is open (Qt signals no change).
    static constexpr int kModemPollMs = 200;
    // End-of-file reads in a row (no data between) after which a hung-up device counts
    // as gone.
    static constexpr int kEofReadLimit = 8;

    QtSerialComponent();
    ~QtSerialComponent() override;
    QtSerialComponent(const QtSerialComponent&) = delete;
    QtSerialComponent& operator=(const QtSerialComponent&) = delete;

    // Numbers the settings file maps to devices of its own choosing. The word "simulator"
    // is not opened here: the caller routes those numbers elsewhere.
    void setPortMap(PortMap map);
    const PortMap& portMap() const { return portMap_; }

    void setCommPort(std::int16_t number) override;
    std::int16_t commPort() const override;
    void setSettings(const std::string& settings) override;
    std::string settings() const override;
    bool openPort(bool open) override;
    bool portOpen() const override;
    std::string lastError() const override;
    int lastErrorNumber() const override;
    bool cts() const override;
    bool dsr() const override;
    int inBufferCount() override;
    void clearInBuffer() override;
    std::string readBytes() override;
    void writeBytes(const std::string& bytes) override;
    int outBufferCount() override;
    void setRThreshold(int threshold) override;
    int rThreshold() const override;
    int commEvent() const override;
    std::vector<std::string> portNames() override;
    void setOption(const std::string& name, int value) override;

    // The device path opened for the current port (empty while closed).
    std::string devicePath() const;

private:
    struct ModemLines {
        bool cts = false;
        bool dsr = false;
    };

    ModemLines readModemLines() const;
    void applyLineSettings();
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void pollModemLines();
    void scheduleReceiveEvent();
    void deliverReceiveEvent();
    void raise(int code);
    void markLost(const std::string& reason);
    void finishLost(const std::string& line);
    void pullOsBytes();
    void closeDevice();
    bool refuseOpen(const std::string& why, int number);
    // Stamps bytes Qt has taken in since the last look with the time they reached us.
    void noteArrivals();
    void forgetArrivals();

    // Qt's read buffer in runs by the time each run reached us, front first.
    struct Arrived {
        qint64 bytes;
        std::chrono::steady_clock::time_point at;
    };
    std::deque<Arrived> arrived_;
    qint64 arrivedBytes_ = 0;
    ArrivalWatch watch_;

    std::unique_ptr<QSerialPort> port_;
    QTimer modemTimer_;
    PortMap portMap_;
    std::string devicePath_;
    std::int16_t number_ = 1;
    std::string settings_ = "9600,e,7,1";
    std::string lastError_;
    int lastErrorNumber_ = 0;
    int threshold_ = 0;
    int event_ = 0;
    ModemLines modem_;
    bool receivePending_ = false;
    bool overflowReported_ = false;
    bool pullingOsBytes_ = false;
    bool lost_ = false;
    int eofReads_ = 0;
};

} // namespace kestrova
