#pragma once

#include <QApplication>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/receive_handler.h"
#include "ports/open_port_context.h"
#include "sim/sim_serial_component.h"

// A window's worth of port-opening machinery around the simulated PIN-pad, in virtual time:
// every wait of the openers costs no real time.
namespace kestrova::portstest {

// Widget tests need one application for the whole run; it is destroyed when the tests end,
// before the program's static objects go.
QApplication& app();

class StringTerminal : public TerminalSink {
public:
    void append(std::string_view piece) override { text_ += piece; }
    void setText(std::string_view text) override { text_ = text; }
    void clear() override {
        text_.clear();
        ++clears;
    }
    std::string text() const override { return text_; }
    int clears = 0;

private:
    std::string text_;
};

// sleepMs advances the virtual clock; processEvents runs every source once.
class ScriptedPump : public EventPump {
public:
    void processEvents() override {
        ++passes;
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

class RecordingPrompts : public MessagePrompts {
public:
    PromptAnswer message(const std::string& text, const std::string& title, PromptButtons,
                         PromptIcon icon) override {
        shown.push_back({text, title, icon});
        return PromptAnswer::Ok;
    }
    void beep() override { ++beeps; }

    struct Shown {
        std::string text;
        std::string title;
        PromptIcon icon;
    };
    std::vector<Shown> shown;
    int beeps = 0;
};

// The main window as the link and the openers see it, with its one-second timer run on the
// virtual clock.
class RecordingWindow : public LinkWindowHooks, public PortWindowHooks {
public:
    RecordingWindow(ScriptedPump& pump, WindowState& state) : pump_(pump), state_(state) {
        pump_.addSource([this] { tick(); });
    }
    void setStatusPanel2(const std::string& text) override { panel2 = text; }
    void setHeaderCaption() override { captionModes.push_back(state_.HeaderMode); }
    void setStatusPanel1(const std::string& text) override { panel1.push_back(text); }
    void refreshTerminal() override { ++refreshes; }
    void setTimer1Enabled(bool enabled) override {
        timerOn = enabled;
        timerStart = pump_.now();
        timerSwitches.push_back(enabled);
    }
    // False: the timer never ticks, as if the window's timer were broken.
    bool timerTicks = true;

    std::string panel2;
    std::vector<std::string> panel1;
    std::vector<int> captionModes;
    std::vector<bool> timerSwitches;
    int refreshes = 0;
    bool timerOn = false;

private:
    void tick() {
        if (timerOn && timerTicks && pump_.now() - timerStart >= 1.0) {
            timerStart += 1.0;
            state_.bTimerTick = true;
        }
    }
    ScriptedPump& pump_;
    WindowState& state_;
    double timerStart = 0.0;
};

// A device namespace whose one device answers the port-name request with a scripted text.
class FakeDevices : public DeviceNamespace {
public:
    struct Device {
        std::optional<std::string> answer; // nothing: the read fails
        bool writeFails = false;
    };
    std::map<std::string, Device> devices;
    std::vector<std::string> opened;
    std::vector<std::string> written;

    std::unique_ptr<DeviceHandle> open(const std::string& path) override {
        opened.push_back(path);
        const auto it = devices.find(path);
        if (it == devices.end()) {
            return nullptr;
        }
        return std::make_unique<Handle>(*this, it->second);
    }

private:
    class Handle : public DeviceHandle {
    public:
        Handle(FakeDevices& owner, Device& device) : owner_(owner), device_(device) {}
        bool write(std::string_view bytes) override {
            owner_.written.emplace_back(bytes);
            return !device_.writeFails;
        }
        std::optional<std::string> read(std::size_t maxBytes) override {
            if (!device_.answer) {
                return std::nullopt;
            }
            return device_.answer->substr(0, maxBytes);
        }

    private:
        FakeDevices& owner_;
        Device& device_;
    };
};

// Everything one opening needs, with the simulated PIN-pad on the line.
struct PortsRig {
    explicit PortsRig(PinPadSettings settings = {})
        : sim(std::move(settings), [this] { return pump.clock; }) {
        app();
        AttachReceiveHandler(link);
        pump.addSource([this] { sim.pollEvents(); });
        pump.addSource([this] {
            if (onEvents) {
                onEvents();
            }
        });
        state.ClearMode = 0;
    }

    void setEntries(std::initializer_list<std::string> entries) {
        ports = PortList{};
        std::size_t i = 0;
        for (const std::string& entry : entries) {
            ports.sPortList[i++] = entry;
        }
        ports.iPortIndex = static_cast<std::int16_t>(i);
    }

    // Frames the sim received, as text between start character and end character.
    std::vector<std::string> framedTexts() const {
        std::vector<std::string> texts;
        for (const std::string& frame : sim.model().receivedFrames()) {
            texts.push_back(frame.size() >= 3 ? frame.substr(1, frame.size() - 3) : frame);
        }
        return texts;
    }

    WindowState state;
    PortList ports;
    ScriptedPump pump;
    SimSerialComponent sim;
    StringTerminal terminal;
    RecordingPrompts prompts;
    RecordingWindow window{pump, state};
    TrackedKeyState keys;
    FakeDevices devices;
    LinkContext link{state, sim, terminal, pump, prompts, window, nullptr};
    PortOpenContext open{link, ports, window, keys, devices};
    // Runs on every round of events, for scripting the operator.
    std::function<void()> onEvents;
};

} // namespace kestrova::portstest
