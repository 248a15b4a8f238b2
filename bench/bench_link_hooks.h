#pragma once

#include <string>

#include "link/link_seams.h"

// What a benchmark's link needs of a window that is not there: prompts answered OK at once,
// status and caption changes dropped.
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

} // namespace kestrova
