#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "link/serial_component.h"
#include "sim/pinpad_model.h"

namespace kestrova {

// The serial component with the simulated PIN-pad at the other end of the line, for ports
// mapped to the simulator. The device's bytes become readable at their scheduled time
// whether or not the user-interface thread ran its event loop meanwhile, as an operating
// system's receive buffer would hold them; the communication event, though, is raised only
// from pollEvents(), which a 10 ms timer calls while the port is open and events run.
class SimSerialComponent : public QObject, public SerialComponent {
    Q_OBJECT

public:
    // Monotonic seconds; only differences matter.
    using Clock = std::function<double()>;

    // An empty clock means the system's steady clock.
    explicit SimSerialComponent(PinPadSettings settings = {}, Clock clock = {},
                                QObject* parent = nullptr);

    PinPadModel& model() { return model_; }
    const PinPadModel& model() const { return model_; }

    // The port numbers the simulated device can be opened on (COM1 unless told otherwise).
    void setPortNumbers(std::vector<std::int16_t> numbers);

    // Puts the device into its dock or takes it out. While the port is open a change raises
    // the CTS event (3) and then the DSR event (4), at the next pollEvents().
    void setDocked(bool docked);

    // Delivers what is due: a receive event (2) when bytes became waiting while the receive
    // threshold is 1, and the queued line events. Handlers run inside this call and may
    // call it again.
    void pollEvents();

    // Options written through setOption(), last value per name.
    const std::map<std::string, int>& options() const { return options_; }

    void setCommPort(std::int16_t number) override;
    std::int16_t commPort() const override { return port_; }
    void setSettings(const std::string& settings) override { settings_ = settings; }
    std::string settings() const override { return settings_; }
    bool openPort(bool open) override;
    bool portOpen() const override { return open_; }
    std::string lastError() const override { return lastError_; }
    int lastErrorNumber() const override { return lastErrorNumber_; }
    bool cts() const override { return open_ && model_.docked(); }
    bool dsr() const override { return open_ && model_.docked(); }
    int inBufferCount() override;
    void clearInBuffer() override;
    std::string readBytes() override;
    void writeBytes(const std::string& bytes) override;
    int outBufferCount() override { return 0; }
    void setRThreshold(int threshold) override;
    int rThreshold() const override { return threshold_; }
    int commEvent() const override { return commEvent_; }
    std::vector<std::string> portNames() override;
    void setOption(const std::string& name, int value) override { options_[name] = value; }

private:
    // Moves the device's bytes that are due by now into the receive buffer.
    void pullDue();
    void closeLine();

    PinPadModel model_;
    Clock clock_;
    QTimer timer_;

    std::vector<std::int16_t> portNumbers_{1};
    std::int16_t port_ = 1;
    std::string settings_ = "9600,e,7,1";
    bool open_ = false;
    std::string lastError_;
    int lastErrorNumber_ = 0;

    std::string rx_;
    // rx_ in runs by the time each became due: (bytes, due).
    std::vector<std::pair<std::size_t, double>> rxRuns_;
    // False while waiting bytes have not been announced by a receive event.
    bool rxAnnounced_ = true;
    int threshold_ = 0;

    std::deque<int> events_;
    int commEvent_ = 0;
    std::map<std::string, int> options_;
};

} // namespace kestrova
