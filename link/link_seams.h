#pragma once

#include <string>
#include <string_view>

// The narrow interfaces through which the link (and the rest of the program) reaches the
// window, so tests can drive everything without a screen or a device.
namespace kestrova {

// The terminal pane: an append-only log. Appends cost in proportion to the piece.
class TerminalSink {
public:
    virtual ~TerminalSink() = default;
    virtual void append(std::string_view piece) = 0;
    virtual void setText(std::string_view text) = 0;
    virtual void clear() = 0;
    virtual std::string text() const = 0;
};

// "Let pending events run once", "sleep without events" and a monotonic clock.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void processEvents() = 0;
    virtual void sleepMs(int ms) = 0;
    // Monotonic seconds; only differences are meaningful.
    virtual double now() const = 0;
};

enum class PromptButtons { Ok, YesNoCancel };
enum class PromptIcon { None, Question, Exclamation, Information, Critical };
enum class PromptAnswer { Ok, Yes, No, Cancel };

// Message boxes and the system beep. File and font dialogs extend this in app/.
class MessagePrompts {
public:
    virtual ~MessagePrompts() = default;
    // An empty title means the program's default title.
    virtual PromptAnswer message(const std::string& text, const std::string& title,
                                 PromptButtons buttons, PromptIcon icon) = 0;
    virtual void beep() = 0;
};

// What the link needs of the main window beyond its state.
class LinkWindowHooks {
public:
    virtual ~LinkWindowHooks() = default;
    virtual void setStatusPanel2(const std::string& text) = 0;
    virtual void setHeaderCaption() = 0;
};

} // namespace kestrova
