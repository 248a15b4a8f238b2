#pragma once

#include <cstdio>
#include <string>

#include "link/link_seams.h"
#include "link/qt_serial_component.h"

// What a benchmark's link needs around it: a port on a pseudo-terminal, and in place of the
// window prompts answered OK at once and status and caption changes dropped.
namespace kestrova {

class SilentPrompts : public MessagePrompts {
public:
    PromptAnswer message(const std::string&, const std::string&, PromptButtons,
                         PromptIcon) override {
        return PromptAnswer::Ok;
    }
    void beep() override {}
};

class NoWindow : public LinkWindowHooks {
public:
    void setStatusPanel2(const std::string&) override {}
    void setHeaderCaption() override {}
};

// Opens the port on a pseudo-terminal's far end with receive events on; false (said on
// standard error) when it cannot be opened.
inline bool OpenBenchPort(QtSerialComponent& port, const std::string& path) {
    constexpr std::int16_t kBenchPort = 250;
    port.setPortMap({{kBenchPort, path}});
    port.setCommPort(kBenchPort);
    if (!port.setPortOpen(true)) {
        std::fprintf(stderr, "open failed: %s\n", port.lastError().c_str());
        return false;
    }
    port.setRThreshold(1);
    return true;
}

} // namespace kestrova
