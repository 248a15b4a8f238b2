#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/capture.h"

// A test script: a command-set file, optionally with directive lines that say what each
// command must answer. Every non-blank line that is not a comment is a command, sent with the
// framing the catalogue chooses for it, exactly as the window would send it from the list.
// Directives are comment lines beginning ";@", so the window reads a script as a plain
// command set whose directives are comments, and a command never starts with ";".
// Plain C++: parsing resolves every frame before anything is sent.
namespace kestrova {

// What the first answer to a framed command must be.
enum class AnswerExpect {
    Ack,     // the device takes the frame (the default)
    Nak,     // the device refuses the frame
    Silence, // nothing at all comes back before the step's timeout
};

// One expected response: a frame in the framed dialect, a line in the line dialect. A pattern
// is matched over the whole text; "*" stands for any run of characters, "?" for any one, and
// "\" makes the next character plain. An empty optional matches anything.
struct ResponseExpect {
    // Over the shown form (control characters as "<STX>" ...): a frame without its LRC (the
    // LRC is checked on its own), a line without its line end.
    std::optional<std::string> shown;
    // Over the decoder's explanation, without its "Decoded response -> " prefix.
    std::optional<std::string> decoded;
};

inline constexpr int kDefaultStepTimeoutMs = 3000;
inline constexpr int kDefaultQuietMs = 200;

// One command to send and what must come back.
struct ScriptStep {
    std::string text;  // the command as written in the file
    std::string frame; // the bytes that go out (line dialect: the text and LF)
    int line = 0;      // 1-based line in the file
    bool udv = false;  // line dialect: lines come back, no ACK/NAK
    AnswerExpect answer = AnswerExpect::Ack;
    // In order of arrival. Empty: after the ACK (or in the line dialect, any line) the step
    // passes when the line has been quiet for quietMs and every frame had a good LRC.
    std::vector<ResponseExpect> responses;
    bool expectEot = false; // an EOT must close the exchange
    int timeoutMs = kDefaultStepTimeoutMs;
    int quietMs = kDefaultQuietMs;
    // Parts of the answers kept as the unit's identity (see capture.h).
    std::vector<CaptureRule> captures;
    // Not empty: an operator check with this question; nothing is sent.
    std::string prompt;
};

enum class ScriptOpKind { Command, Pause, RepeatBegin, RepeatEnd };

struct ScriptOp {
    ScriptOpKind kind = ScriptOpKind::Command;
    std::size_t step = 0;    // Command: index into Script::steps
    int pauseMs = 0;         // Pause
    std::uint64_t count = 1; // RepeatBegin
    std::size_t partner = 0; // RepeatBegin: its RepeatEnd; RepeatEnd: its RepeatBegin
};

struct Script {
    std::string fileName;
    std::vector<ScriptStep> steps;
    std::vector<ScriptOp> ops;
    // Commands one pass sends, repeat blocks multiplied out (saturates at the type's maximum).
    std::uint64_t stepCount = 0;
};

// Where a script starts: the framing mode and dialect in force before its first line (the
// settings file's HeaderMode for a framed port).
struct ScriptStart {
    std::uint8_t headerMode = 0;
    bool udv = false;
};

struct ScriptError {
    std::string fileName;
    int line = 0; // 0: the file as a whole
    std::string message;
    // "file:line: message"
    std::string text() const;
};

struct ScriptParse {
    std::optional<Script> script; // set only when there are no errors
    std::vector<ScriptError> errors;
};

// Parses a script's bytes. Line ends CR LF, LF or CR, as the command-set reader takes them.
ScriptParse ParseScript(std::string_view bytes, const std::string& fileName,
                        const ScriptStart& start = {});

// Reads and parses a file; a file that cannot be read is one error naming it.
ScriptParse ReadScriptFile(const std::string& path, const ScriptStart& start = {});

// True when `text` matches the whole pattern ("*", "?", "\" as above).
bool MatchesPattern(std::string_view pattern, std::string_view text);

} // namespace kestrova
