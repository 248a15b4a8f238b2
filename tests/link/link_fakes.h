#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "link/link_context.h"
#include "link/receive_handler.h"

// Scripted stand-ins for the window, the clock and a device, so link exchanges run in
// virtual time: a 3-second wait costs no real time.
namespace kestrova::testing {

class StringTerminal : public TerminalSink {
public:
    void append(std::string_view piece) override { text_ += piece; }
    void setText(std::string_view text) override { text_ = text; }
    void clear() override { text_.clear(); }
    std::string text() const override { return text_; }

private:
    std::string text_;
};

// sleepMs advances the virtual clock; processEvents runs every registered source once.
class ScriptedPump : public EventPump {
public:
    // An event pass costs a little time, as on a real machine.
    void processEvents() override {
        ++passes;
        clock += 0.0001;
        // Copy: a source may register another one while it runs.
        const auto sources = sources_;
        for (const auto& source : sources) {
            source();
        }
    }
    void sleepMs(int ms) override { clock += ms / 1000.0; }
    double now() const override { return clock; }

    void addSource(std::function<void()> source) { sources_.push_back(std::move(source)); }

    double clock = 1000.0;
    int passes = 0;

private:
    std::vector<std::function<void()>> sources_;
};

struct PromptRecord {
    std::string text;
    std::string title;
};

class RecordingPrompts : public MessagePrompts {
public:
    PromptAnswer message(const std::string& text, const std::string& title, PromptButtons,
                         PromptIcon) override {
        shown.push_back({text, title});
        return PromptAnswer::Ok;
    }
    void beep() override { ++beeps; }

    std::vector<PromptRecord> shown;
    int beeps = 0;
};

class RecordingWindow : public LinkWindowHooks {
public:
    void setStatusPanel2(const std::string& text) override { panel2.push_back(text); }
    void setHeaderCaption() override { ++headerCaptions; }

    std::vector<std::string> panel2;
    int headerCaptions = 0;
};

class RecordingCommandList : public CommandListHooks {
public:
    void applyAppendRule() override { calls.push_back("append"); }
    void selectNextEntry() override { calls.push_back("next"); }
    void updateCommandLineStatus() override { calls.push_back("status"); }

    std::vector<std::string> calls;
};

// A device behind a serial port, scripted by arrival times on the pump's clock. Bytes that
// are due count as waiting at once (the system holds them); the receive event is raised
// only when the pump processes events, as a real component does.
class FakeSerial : public SerialComponent {
public:
    explicit FakeSerial(ScriptedPump& pump) : pump_(pump) {
        pump_.addSource([this] { poll(); });
    }

    // Schedules bytes to arrive `delay` seconds from now.
    void arriveIn(double delay, std::string bytes) {
        arrivals_.push_back({pump_.now() + delay, std::move(bytes)});
    }
    // Called for every write; a test scripts the device's answers here.
    std::function<void(const std::string&)> onWrite;
    // Bytes of each write stay "in transmission" for this many event passes.
    int passesPerWrite = 0;

    void setLines(bool newCts, bool newDsr) {
        if (newCts != cts_) {
            pendingEvents_.push_back(kCommEvCts);
        }
        if (newDsr != dsr_) {
            pendingEvents_.push_back(kCommEvDsr);
        }
        cts_ = newCts;
        dsr_ = newDsr;
    }
    void queueEvent(int code) { pendingEvents_.push_back(code); }
    // A waiting count with nothing to read behind it, once.
    void reportPhantomByte() { phantom_ = true; }

    void setCommPort(std::int16_t number) override { number_ = number; }
    std::int16_t commPort() const override { return number_; }
    void setSettings(const std::string& settings) override { settings_ = settings; }
    std::string settings() const override { return settings_; }
    bool openPort(bool open) override {
        open_ = open;
        return true;
    }
    bool portOpen() const override { return open_; }
    std::string lastError() const override { return {}; }
    bool cts() const override { return cts_; }
    bool dsr() const override { return dsr_; }
    int inBufferCount() override {
        if (!open_) {
            return 0;
        }
        takeDue();
        return static_cast<int>(inBuffer_.size()) + (phantom_ ? 1 : 0);
    }
    void clearInBuffer() override { inBuffer_.clear(); }
    std::string readBytes() override {
        takeDue();
        phantom_ = false;
        std::string bytes;
        bytes.swap(inBuffer_);
        return bytes;
    }
    void writeBytes(const std::string& bytes) override {
        if (!open_) {
            return;
        }
        writes.push_back(bytes);
        transmitPasses_ = passesPerWrite;
        if (onWrite) {
            onWrite(bytes);
        }
    }
    int outBufferCount() override { return transmitPasses_ > 0 ? 1 : 0; }
    void setRThreshold(int threshold) override {
        threshold_ = threshold;
        thresholdHistory.push_back(threshold);
    }
    int rThreshold() const override { return threshold_; }
    int commEvent() const override { return event_; }
    std::vector<std::string> portNames() override { return {"COM1"}; }
    void setOption(const std::string& name, int value) override {
        options.emplace_back(name, value);
    }

    // Raises whatever is due, as the event loop of a real component would.
    void poll() {
        if (transmitPasses_ > 0) {
            --transmitPasses_;
        }
        while (!pendingEvents_.empty()) {
            const int code = pendingEvents_.front();
            pendingEvents_.pop_front();
            raise(code);
        }
        if (threshold_ >= 1 && inBufferCount() > 0) {
            raise(kCommEvReceive);
        }
    }
    void raise(int code) {
        ++eventsRaised;
        event_ = code;
        raiseCommEvent();
    }

    std::vector<std::string> writes;
    std::vector<std::pair<std::string, int>> options;
    std::vector<int> thresholdHistory;
    int eventsRaised = 0;

private:
    struct Arrival {
        double time;
        std::string bytes;
    };
    void takeDue() {
        while (!arrivals_.empty() && arrivals_.front().time <= pump_.now()) {
            inBuffer_ += arrivals_.front().bytes;
            arrivals_.pop_front();
        }
    }

    ScriptedPump& pump_;
    std::deque<Arrival> arrivals_;
    std::deque<int> pendingEvents_;
    std::string inBuffer_;
    std::string settings_ = "9600,e,7,1";
    std::int16_t number_ = 1;
    bool open_ = true;
    bool cts_ = false;
    bool dsr_ = false;
    bool phantom_ = false;
    int threshold_ = 1;
    int event_ = 0;
    int transmitPasses_ = 0;
};

// One window's worth of link: state, fakes and the context tying them together.
struct LinkRig {
    LinkRig() : serial(pump) { AttachHandler(); }

    void AttachHandler() { AttachReceiveHandler(link); }
    // Lets virtual time pass with the event loop running, 10 ms per step.
    void runFor(double seconds) {
        const double end = pump.now() + seconds;
        while (pump.now() < end) {
            pump.processEvents();
            pump.sleepMs(10);
        }
    }

    WindowState state;
    ScriptedPump pump;
    FakeSerial serial;
    StringTerminal terminal;
    RecordingPrompts prompts;
    RecordingWindow window;
    RecordingCommandList commandList;
    LinkContext link{state, serial, terminal, pump, prompts, window, &commandList};
};

} // namespace kestrova::testing
