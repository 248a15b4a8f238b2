/*
 * Answers the simulated device's commands by table lookup, in two dialects. A framed command is
 * found by its start character and two-character code together, and its handler gets the data
 * behind the code and returns the response body; a text line has to match a table entry whole.
 * Handlers keep no state of their own: what one command changes, such as a loaded key or the
 * counter, lives in the PinPadSettings passed in, where later commands find it. Framing, checksums
 * and timing are left to the caller.
 */
#include "sim/pinpad_commands.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "framing/control_chars.h"

namespace kestrova {
namespace {

constexpr char kFs = '\x1C';
constexpr int kCounterModulus = 10000;
constexpr std::size_t kDsnLength = 16;

// True for empty text as well, so the account is tested for emptiness separately while the amount
// may be left out.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isKeyNumber(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool allPrintable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 32 && byte < 127;
    });
}

// Each handler gets the data after the two-character command code and returns the whole
// response body, command code first.
using Handler = std::string (*)(PinPadSettings& device, std::string_view data);

std::string answerFirmware(PinPadSettings& device, std::string_view) {
    return "44" + device.versionText;
}

std::string answerCancelSession(PinPadSettings&, std::string_view) {
    return "720";
}

std::string answerKeypad(PinPadSettings& device, std::string_view) {
    return std::string("40") + device.keyPressed;
}

std::string answerCounter(PinPadSettings& device, std::string_view) {
    return "53" + FormatTransactionCounter(device.transactionCounter);
}

std::string answerCounterReset(PinPadSettings& device, std::string_view) {
    device.transactionCounter = 0;
    return "540";
}

std::string answerKeySerialNumber(PinPadSettings& device, std::string_view) {
    if (device.ksn.empty()) {
        return "55v";
    }
    return "550" + device.ksn;
}

// Without data the DSN is reported; with 16 printable characters it is set and reported.
std::string answerDsn(PinPadSettings& device, std::string_view data) {
    if (!data.empty()) {
        // A refused value leaves the stored DSN as it was.
        if (data.size() != kDsnLength || !allPrintable(data)) {
            return "99q";
        }
        device.dsn = std::string(data);
    }
    return "990" + device.dsn;
}

// [ACCT] <FS> [KN1] [KN2] [AMT]: the result codes name the first field that is wrong.
std::string answerPinEntry(PinPadSettings& device, std::string_view data) {
    // In 12345 FS AB100 the account is 12345, the key numbers are A and B, and the amount is 100.
    const std::size_t fs = data.find(kFs);
    if (fs == std::string_view::npos) {
        return "30g";
    }
    const std::string_view account = data.substr(0, fs);
    if (account.empty() || !allDigits(account)) {
        return "30a";
    }
    const std::string_view rest = data.substr(fs + 1);
    if (rest.size() < 2 || !isKeyNumber(rest[0]) || !isKeyNumber(rest[1])) {
        return "30s";
    }
    if (!allDigits(rest.substr(2))) {
        return "30b";
    }
    // Tested after the layout, so a malformed request gets its layout code even when no PIN block
    // is set.
    if (device.pinBlock.empty()) {
        return "30E";
    }
    // Only an entry that succeeds is counted; after 9999 the counter returns to 0.
    device.transactionCounter = (device.transactionCounter + 1) % kCounterModulus;
    return "300" + device.pinBlock;
}

// [KN] [MK]: stores the key and reports the key number and key back.
std::string answerLoadMasterKey(PinPadSettings& device, std::string_view data) {
    // For the data 3ABCD, the key ABCD is kept under 3, replacing an earlier one, and the answer
    // is 023ABCD. Without data nothing is stored.
    if (!data.empty()) {
        device.masterKeys[data.front()] = std::string(data.substr(1));
    }
    return "02" + std::string(data);
}

// [KN]: 'F' when that master key is loaded, '0' when not.
std::string answerCheckMasterKey(PinPadSettings& device, std::string_view data) {
    const bool loaded = !data.empty() && device.masterKeys.count(data.front()) > 0;
    return std::string("04") + (loaded ? 'F' : '0');
}

// The simulator's own self-test readings (sim/pinpad_readings.h); a real unit has no R1.
std::string answerReadings(PinPadSettings& device, std::string_view) {
    return "R10" + nextReadings(device.readings);
}

struct CommandRow {
    char start;
    std::string_view code;
    Handler handler;
    bool thenEot;
};

// A row matches on start and code together, so 02 sent in an STX frame finds no handler.
constexpr std::array<CommandRow, 11> kCommands = {{
    {SI, "02", answerLoadMasterKey, true},
    {SI, "04", answerCheckMasterKey, true},
    {STX, "30", answerPinEntry, false},
    {STX, "40", answerKeypad, false},
    {STX, "44", answerFirmware, false},
    {STX, "53", answerCounter, false},
    {STX, "54", answerCounterReset, false},
    {STX, "55", answerKeySerialNumber, false},
    {STX, "72", answerCancelSession, false},
    {STX, "99", answerDsn, false},
    {STX, "R1", answerReadings, false},
}};

// The prefix puts the port number's first digit at the 28th character of the answer, where
// the host's driver query reads it.
constexpr std::string_view kPortNamePrefix = "port_name: Kestrova UDV COM";
static_assert(kPortNamePrefix.size() == 27);

std::string udvVersion(const PinPadSettings& device) {
    return "Kestrova PIN-pad " + device.versionText;
}

std::string udvDevVersion(const PinPadSettings& device) {
    return "dev_version: " + device.versionText;
}

// Port 12 puts its 1 at the 28th character and its 2 at the 29th.
std::string udvPortName(const PinPadSettings& device) {
    return std::string(kPortNamePrefix) + std::to_string(device.udvPortNumber);
}

struct UdvRow {
    std::string_view line;
    std::string (*answer)(const PinPadSettings& device);
};

constexpr std::array<UdvRow, 3> kUdvCommands = {{
    {"/ver", udvVersion},
    {"/get dev_version", udvDevVersion},
    {"/get port_name", udvPortName},
}};

} // namespace

// The text is only viewed during the call; a DSN or key that a handler keeps is copied, so the
// caller may reuse its buffer afterwards.
std::optional<CommandAnswer> AnswerFramedCommand(PinPadSettings& device, char start,
                                                 std::string_view text) {
    // Too short to hold a code. Past this check substr(2) is valid and gives empty data for a bare
    // code.
    if (text.size() < 2) {
        return std::nullopt;
    }
    const std::string_view code = text.substr(0, 2);
    for (const CommandRow& row : kCommands) {
        if (row.start == start && row.code == code) {
            return CommandAnswer{row.handler(device, text.substr(2)), row.thenEot};
        }
    }
    return std::nullopt;
}

// The match is exact: a trailing space is enough to make a line unknown, and an unknown line is
// echoed in the answer.
std::string AnswerUdvLine(const PinPadSettings& device, std::string_view line) {
    if (line.empty()) {
        return {};
    }
    for (const UdvRow& row : kUdvCommands) {
        if (row.line == line) {
            return row.answer(device) + LF;
        }
    }
    return "unknown command: " + std::string(line) + LF;
}

std::string FormatTransactionCounter(int counter) {
    // The remainder keeps the sign of a negative counter, so the modulus is added and the
    // remainder taken again: -1 shows as 9999, 12345 as 2345 and 7 as 0007.
    const int shown = ((counter % kCounterModulus) + kCounterModulus) % kCounterModulus;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", shown);
    return digits;
}

} // namespace kestrova
