/*
 * Turns the argument list into a SimOptions through a table whose rows pair an option name with a
 * function that checks the text and stores it. ParseSimOptions walks the arguments from left to
 * right, finds the row, fetches a value if the row wants one and calls the function; the first
 * refusal ends parsing with a message. The number, split and hex-byte parsers return false on bad
 * text and leave their output untouched then.
 */
#include "sim/sim_options.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace kestrova {
namespace {

// Accepts a decimal number from low to high, both included, and writes value only on success. The
// empty check is needed because strtol would return 0 for empty text with end already at the
// terminator, which looks like a clean parse.
bool parseInt(const std::string& text, int low, int high, int& value) {
    if (text.empty()) {
        return false;
    }
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // Text left over after the digits is refused: "12x" stops at the x. Since the bounds are ints,
    // the later cast from long loses nothing.
    if (errno != 0 || end == nullptr || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Milliseconds, whole or fractional, from 0 to one hour.
bool parseMs(const std::string& text, double& ms) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // strtod also reads "nan" and "inf". NaN compares false with both bounds, so the range test
    // alone would let it through; isfinite stops it.
    if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(parsed) || parsed < 0 ||
        parsed > 3600000.0) {
        return false;
    }
    ms = parsed;
    return true;
}

// Returns 0 to 15, or -1 for a character that is no hex digit, which callers must test before
// combining digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// "PARTS" or "PARTS:DELAYMS".
bool parseSplit(const std::string& text, PinPadFaults::Split& split) {
    // Without a colon, find gives npos, substr takes the whole text and the delay stays 0. "4:20"
    // gives 4 parts 0.020 s apart, while "4:" fails because parseMs refuses empty text. The result
    // is stored only after both halves have passed.
    const std::size_t colon = text.find(':');
    int parts = 0;
    double delayMs = 0.0;
    if (!parseInt(text.substr(0, colon), 1, 1000, parts)) {
        return false;
    }
    if (colon != std::string::npos && !parseMs(text.substr(colon + 1), delayMs)) {
        return false;
    }
    split.parts = parts;
    split.delay = delayMs / 1000.0;
    return true;
}

using Apply = std::function<bool(SimOptions&, const std::string&)>;

// One option. When takesValue is false, apply gets an empty string and can ignore it. Its return
// value means "accepted", which is why flag rows can simply return the assignment of true.
struct OptionRow {
    std::string_view name;
    bool takesValue;
    Apply apply;
};

// Built once, on the first call, and shared afterwards. The array size must match the number of
// rows: too many will not compile, but too few leave trailing rows with an empty name and no
// function to call.
const std::array<OptionRow, 22>& optionTable() {
    static const std::array<OptionRow, 22> kOptions = {{
        {"--help", false, [](SimOptions& o, const std::string&) { return o.showHelp = true; }},
        {"--udv", false,
         [](SimOptions& o, const std::string&) {
             o.settings.dialect = Dialect::Udv;
             return true;
         }},
        {"--undocked", false,
         [](SimOptions& o, const std::string&) {
             o.settings.docked = false;
             return true;
         }},
        {"--version-text", true,
         [](SimOptions& o, const std::string& v) {
             o.settings.versionText = v;
             return true;
         }},
        {"--dsn", true,
         [](SimOptions& o, const std::string& v) {
             o.settings.dsn = v;
             return true;
         }},
        {"--ksn", true,
         [](SimOptions& o, const std::string& v) {
             o.settings.ksn = v;
             return true;
         }},
        {"--key", true,
         [](SimOptions& o, const std::string& v) {
             // Only the length is checked, so a character outside the keys listed in the usage
             // text is stored as well.
             if (v.size() != 1) {
                 return false;
             }
             o.settings.keyPressed = v.front();
             return true;
         }},
        {"--port-number", true,
         [](SimOptions& o, const std::string& v) {
             return parseInt(v, 0, 999, o.settings.udvPortNumber);
         }},
        {"--ack-delay", true,
         [](SimOptions& o, const std::string& v) {
             // Typed in milliseconds but stored in seconds, so "5" becomes 0.005. The --late row
             // does not divide, because lateMs is kept in milliseconds.
             double ms = 0;
             const bool ok = parseMs(v, ms);
             o.settings.ackDelay = ms / 1000.0;
             return ok;
         }},
        {"--response-delay", true,
         [](SimOptions& o, const std::string& v) {
             double ms = 0;
             const bool ok = parseMs(v, ms);
             o.settings.responseDelay = ms / 1000.0;
             return ok;
         }},
        {"--seed", true,
         [](SimOptions& o, const std::string& v) {
             // The digits-only test keeps out signs, as stoull would wrap "-1" round to a huge
             // value. Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
             // 18446744073709551615, so stoull cannot throw here.
             if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos ||
                 v.size() > 19) {
                 return false;
             }
             o.settings.readings.seed = std::stoull(v);
             // Recorded apart from the seed itself, since "--seed 1" equals the default value and
             // could not be told from no option.
             return o.seedGiven = true;
         }},
        {"--drift", true,
         [](SimOptions& o, const std::string& v) {
             errno = 0;
             char* end = nullptr;
             const double sigmas = std::strtod(v.c_str(), &end);
             // Negative values are allowed, unlike in parseMs, because a reading may drift
             // downwards; the limit of 1000 applies in both directions.
             if (v.empty() || errno != 0 || end == nullptr || *end != '\0' ||
                 !std::isfinite(sigmas) || std::fabs(sigmas) > 1000.0) {
                 return false;
             }
             o.settings.readings.driftSigmas = sigmas;
             return true;
         }},
        {"--nak", true,
         [](SimOptions& o, const std::string& v) {
             return parseInt(v, 0, 1000000, o.faults.nakNext);
         }},
        {"--silent", false,
         [](SimOptions& o, const std::string&) { return o.faults.silent = true; }},
        {"--bad-lrc", true,
         [](SimOptions& o, const std::string& v) {
             return parseInt(v, 0, 1000000, o.faults.badLrcNext);
         }},
        {"--split", true,
         [](SimOptions& o, const std::string& v) { return parseSplit(v, o.faults.splitResponse); }},
        {"--garbage", true,
         [](SimOptions& o, const std::string& v) {
             return ParseHexBytes(v, o.faults.garbageBeforeStx);
         }},
        {"--late", true,
         [](SimOptions& o, const std::string& v) { return parseMs(v, o.faults.lateMs); }},
        {"--link", true,
         [](SimOptions& o, const std::string& v) {
             o.linkPath = v;
             return !v.empty();
         }},
        {"--exit-on-stdin-eof", false,
         [](SimOptions& o, const std::string&) { return o.exitOnStdinEof = true; }},
        {"--verbose", false, [](SimOptions& o, const std::string&) { return o.verbose = true; }},
        {"-h", false, [](SimOptions& o, const std::string&) { return o.showHelp = true; }},
    }};
    return kOptions;
}

} // namespace

// Works through the text two digits at a time, high digit first: "78" gives 7 * 16 + 8 = 120.
// Empty text is accepted and yields no bytes. The caller's string is replaced only when the whole
// text is good.
bool ParseHexBytes(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    std::string out;
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2) {
        const int high = hexDigit(hex[k]);
        const int low = hexDigit(hex[k + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out.push_back(static_cast<char>(high * 16 + low));
    }
    bytes = std::move(out);
    return true;
}

// A repeated option overwrites the earlier one, so the last wins. After an error, options still
// holds what was applied before it, so callers must look at error first. Asking for help does not
// stop parsing, and a bad option after it is still reported.
SimOptionsResult ParseSimOptions(const std::vector<std::string>& args) {
    SimOptionsResult result;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        const OptionRow* row = nullptr;
        for (const OptionRow& candidate : optionTable()) {
            if (candidate.name == arg) {
                row = &candidate;
                break;
            }
        }
        if (row == nullptr) {
            result.error = "unknown option: " + arg;
            return result;
        }
        std::string value;
        if (row->takesValue) {
            if (k + 1 >= args.size()) {
                result.error = arg + " needs a value";
                return result;
            }
            // The next argument is taken as it stands, even if it looks like an option: "--dsn
            // --udv" sets the serial number to "--udv". Advancing k here keeps the loop from
            // reading it again as an option.
            value = args[++k];
        }
        if (!row->apply(result.options, value)) {
            result.error = "bad value for " + arg + ": " + value;
            return result;
        }
    }
    return result;
}

// The defaults quoted here are plain text, not read from PinPadSettings, so a change to a default
// or to the option table must be repeated here by hand.
std::string SimUsage() {
    return R"(Usage: kestrova-sim [options]

A simulated Kestrova PIN-pad on a pseudo-terminal. The first line printed is the path of
the terminal to open as the serial port. Runs until SIGINT or SIGTERM.

Device:
  --udv                 speak the UDV line dialect instead of framed commands
  --undocked            out of its dock: the line is dead, nothing is answered
  --version-text TEXT   firmware version reported to 44, /ver and /get dev_version
                        (default "KT-PP 01.02.03")
  --dsn TEXT            device serial number (16 characters)
  --ksn TEXT            key serial number; empty: not loaded
  --key C               key reported to the keypad request 40 (keys 0-9 and A-E are
                        the ones the host explains)
  --port-number N       COM number reported to /get port_name (default 7)
  --ack-delay MS        delay before ACK/NAK (default 5)
  --response-delay MS   delay before a response (default 30)

Readings (the simulator's own command R1, answered <STX>R10V=3.304;T=+24.6;A=0C12<ETX>:
supply volts, degrees Celsius, a converter count in hexadecimal; each answer varies):
  --seed N              the same readings every run for the same N (default: new each
                        start)
  --drift SIGMAS        move every reading's centre by SIGMAS of its spread with each
                        answer (0.05: one spread in 20 answers; negative drifts down)

Faults:
  --nak N               answer the next N frames with NAK
  --silent              answer nothing at all
  --bad-lrc N           send the next N response frames with a wrong LRC
  --split PARTS[:MS]    send each answer in PARTS writes MS milliseconds apart
  --garbage HEX         send these bytes (hex, e.g. FF7800) before every response frame
  --late MS             delay every response (not the ACK) by MS more milliseconds

Program:
  --link PATH           make a symbolic link PATH to the terminal, removed at exit
  --exit-on-stdin-eof   end when standard input is closed
  --verbose             log frames, lines and answers on standard error
  --help, -h            this text
)";
}

} // namespace kestrova
