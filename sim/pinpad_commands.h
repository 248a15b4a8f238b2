#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/pinpad_settings.h"

// What the simulated PIN-pad answers to each command it knows. The answers follow the
// layouts of the command catalogue and carry the result codes the response decoder explains.
namespace kestrova {

struct CommandAnswer {
    // The response text between the start and end characters: command code, result, data.
    std::string body;
    // The exchange is closed with an EOT after the response (the SI/SO key commands).
    bool thenEot = false;
};

// Answers a framed command. `start` is the frame's start character (STX or SI) and `text`
// what stood between it and the end character. Commands the device does not know, or
// that came in the other framing, get no response frame (nullopt). May update `device`
// (a new DSN, a loaded master key, the transaction counter).
std::optional<CommandAnswer> AnswerFramedCommand(PinPadSettings& device, char start,
                                                 std::string_view text);

// Answers one line of the UDV dialect (without its LF, and without a CR before it).
// Returns the whole answer line ending in LF; empty for an empty line.
std::string AnswerUdvLine(const PinPadSettings& device, std::string_view line);

// The transaction counter as the device shows it: four digits.
std::string FormatTransactionCounter(int counter);

} // namespace kestrova
