#pragma once

#include "app/mainwindow/prompts.h"

class QWidget;

namespace kestrova {

// The real dialogs, modal to `parent`.
class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    PromptAnswer message(const std::string& text, const std::string& title, PromptButtons buttons,
                         PromptIcon icon) override;
    void beep() override;
    std::optional<std::string> openFileName(const FileDialogRequest& request) override;
    std::optional<std::string> saveFileName(const FileDialogRequest& request) override;
    std::optional<FontSpec> chooseFont(const FontSpec& current) override;

private:
    QWidget* parent_;
};

// The title a message box takes when its caller gives none.
inline constexpr const char* kDefaultPromptTitle = "Kestrova Tester";

} // namespace kestrova
