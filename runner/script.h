#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/capture.h"
#include "runner/measure_rule.h"

// A test script: a command-set file, optionally with directive lines that say what each
// command must answer. Every non-blank line that is not a comment is a command, sent with the
// framing the catalogue chooses for it, exactly as the window would send it from the list.
// Directives are comment lines beginning ";@", so the window reads a script as a plain
// command set whose directives are comments, and a command never starts with ";".
//
// A script is checked whole before anything is sent (every error is found, the steps are
// counted), but its steps are not kept: a run reads them again as it reaches them
// (ScriptCursor), replaying repeat blocks from their place in the file, so a script of any
// length or repeat count runs in the same small memory. The lines come from a
// ScriptLineSource the caller hands in (script_lines.h; the file's is script_file.h): nothing
// here opens a file but ReadScriptFile, which is defined with the file side. Plain C++.
namespace kestrova {

class ScriptLineSource;

// What the first answer to a framed command must be.
enum class AnswerExpect {
    Ack,     // the device takes the frame (the default)
    Nak,     // the device refuses the frame
    Silence, // nothing at all comes back before the step's timeout
};

// One expected response: a frame in the framed dialect, a line in the line dialect. A pattern
// is matched over the whole text; "*" stands for any run of characters, "?" for any one, and
// "\" makes the next character plain. An empty optional matches anything. Patterns are kept
// in their printable form (PrintableForm): a byte a script holds as itself matches the same
// byte of an answer.
struct ResponseExpect {
    // Over the printable form (control characters as "<STX>", bytes from 0x80 up as
    // "<0xEE>"): a frame without its LRC (the LRC is checked on its own), a line without its
    // line end.
    std::optional<std::string> shown;
    // Over the decoder's explanation (printable form), without its "Decoded response -> "
    // prefix.
    std::optional<std::string> decoded;
};

inline constexpr int kDefaultStepTimeoutMs = 3000;
inline constexpr int kDefaultQuietMs = 200;
// A longer line is an error; a run never holds more than this of one line.
inline constexpr std::size_t kMaxScriptLineBytes = 64 * 1024;
// One pass of a script may multiply out to at most this many steps (about 30 years at
// 1 ms a step); more is taken for a mistake in the repeat counts.
inline constexpr std::uint64_t kMaxScriptSteps = 1'000'000'000'000;
// A script with more errors reports these and how many more there are.
inline constexpr std::size_t kMaxScriptErrors = 100;

// One command to send and what must come back.
struct ScriptStep {
    std::string text;  // the command as written in the file
    std::string frame; // the bytes that go out (line dialect: the text and LF)
    int line = 0;      // 1-based line in the file
    std::string name;  // given by ";@name"; empty: reports name the step by its command
    // Given by ";@advice": what an operator reads when the step fails ("Cancel key does not
    // answer: change the keypad"), before the technical reason.
    std::string advice;
    bool udv = false;  // line dialect: lines come back, no ACK/NAK
    AnswerExpect answer = AnswerExpect::Ack;
    // In order of arrival. Empty: after the ACK (or in the line dialect, any line) the step
    // passes when the line has been quiet for quietMs and every frame had a good LRC.
    std::vector<ResponseExpect> responses;
    bool expectEot = false; // an EOT must close the exchange
    int timeoutMs = kDefaultStepTimeoutMs;
    int quietMs = kDefaultQuietMs;
    // ";@wait-port": the command restarts the device. The port going away is expected and
    // must come back (same path, same USB serial number) within this many seconds; 0: a
    // port that goes away ends the run.
    int waitPortSeconds = 0;
    // Parts of the answers kept as the unit's identity (see capture.h).
    std::vector<CaptureRule> captures;
    // Numbers read from the answers or the exchange's time, judged against limits (see
    // measure_rule.h).
    std::vector<MeasureRule> measures;
    // Not empty: an operator check with this question; nothing is sent.
    std::string prompt;
    // Not empty: the question asks the operator for a value (";@ask"), typed or scanned,
    // kept in the unit's identity under this name instead of a pass or fail.
    std::string askName;
    // What the value must match (a pattern as above); empty: anything but nothing.
    std::string askPattern;
};

// What a run does next, in run order (repeat blocks unrolled).
struct ScriptOp {
    enum class Kind { Command, Pause };
    Kind kind = Kind::Command;
    ScriptStep step; // Command
    int pauseMs = 0; // Pause
};

// Where a script starts: the framing mode and dialect in force before its first line (the
// settings file's HeaderMode for a framed port).
struct ScriptStart {
    std::uint8_t headerMode = 0;
    bool udv = false;
};

// A checked script. A default one holds no command.
struct Script {
    std::string fileName; // as given
    ScriptStart start;
    // Commands one pass sends, repeat blocks multiplied out (at most kMaxScriptSteps).
    std::uint64_t stepCount = 0;
    // Where its lines are (OpenScriptLines makes a run's source of them): the file, read
    // again as a run goes (its size and time when it was checked, so a run notices a file
    // changed since), or the text itself.
    bool fromFile = false;
    std::uint64_t fileSize = 0;
    std::int64_t fileTime = 0;
    std::shared_ptr<const std::string> text;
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

// Checks a script held in memory. Line ends CR LF, LF or CR, as the command-set reader takes
// them.
ScriptParse ParseScript(std::string_view bytes, const std::string& fileName,
                        const ScriptStart& start = {});

// Checks the lines `source` gives from where it stands to its end, for `script` (its file
// name and start set); the checked script is `script` with its step count.
ScriptParse CheckScriptLines(ScriptLineSource& source, Script script);

// Checks a script file without keeping its steps. A path that cannot be opened, a folder
// or anything but a regular file is one error naming it and the reason. (script_file.cpp)
ScriptParse ReadScriptFile(const std::string& path, const ScriptStart& start = {});

// True when `text` matches the whole pattern ("*", "?", "\" as above). `text` is a match text
// (MatchText in match_text.h).
bool MatchesPattern(std::string_view pattern, std::string_view text);


// Reads a checked script's operations in run order, one at a time, from the lines of the
// source it was checked from. The script and the source must outlive the cursor.
class ScriptCursor {
public:
    ScriptCursor(const Script& script, ScriptLineSource& lines);
    ~ScriptCursor();
    ScriptCursor(const ScriptCursor&) = delete;
    ScriptCursor& operator=(const ScriptCursor&) = delete;

    // The next command or pause; nothing at the end of the script, or when the lines can no
    // longer be read as they were checked (then error() says why).
    std::optional<ScriptOp> next();
    // The next command, for a walk over what is left: a pass through a repeat block that
    // sent no command is not read again, so a block of a billion pauses costs one pass.
    // Pauses still come, as next() gives them.
    std::optional<ScriptOp> nextStep();
    // Back to the first line, for the next pass of a repeated run.
    void rewind();
    const std::string& error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kestrova
