#pragma once

#include <string>
#include <string_view>

#include "link/link_seams.h"

namespace kestrova {

// The reconnect watch writes the window's "Port COMn back" line to a pane; the runner's faces
// say it in their own words, so it goes nowhere.
class QuietPane : public TerminalSink {
public:
    void append(std::string_view) override {}
    void setText(std::string_view) override {}
    void clear() override {}
    std::string text() const override { return {}; }
};

} // namespace kestrova
