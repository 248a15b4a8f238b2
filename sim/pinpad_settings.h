#pragma once

#include <map>
#include <string>

#include "sim/pinpad_readings.h"

// What the simulated PIN-pad is and knows, and the faults it can be told to commit.
// Plain data: a test or the command line fills it, the model reads and updates it.
namespace kestrova {

enum class Dialect {
    Framed, // STX/ETX and SI/SO frames with LRC and the ACK/NAK protocol
    Udv,    // plain lines ended by LF, as on the USB device's virtual port
};

struct PinPadSettings {
    Dialect dialect = Dialect::Framed;

    // Firmware part number and version. The host's device test wants the whole 44 response
    // frame (STX, "44", text, ETX, LRC) to be at least 16 bytes, so keep it 11 or longer.
    std::string versionText = "KT-PP 01.02.03";
    // Device serial number; the decoder shows 16 characters of it.
    std::string dsn = "KTPP000000012345";
    // Key serial number; empty means "not loaded yet".
    std::string ksn = "FFFF9876543210E0";
    // Encrypted PIN block answered to a PIN entry request.
    std::string pinBlock = "3F1C9A07B2D4E685";
    // The key the "operator" presses for a keypad input request: 0-9 or A-E.
    char keyPressed = '5';
    // Transactions counted since the last reset, shown as four digits.
    int transactionCounter = 0;
    // Multi-master keys loaded, by key number.
    std::map<char, std::string> masterKeys;
    // COM number the driver reports for "/get port_name" on the UDV port.
    int udvPortNumber = 7;

    // The self-test readings the simulator answers to R1, varying and seeded.
    PinPadReadings readings;

    // Sitting in its dock the device raises CTS and DSR and is connected to the line; out of
    // it the line is dead both ways.
    bool docked = true;

    // Seconds from the end of a received frame or line to the first byte of each answer.
    double ackDelay = 0.005;
    double responseDelay = 0.030;
    // From the last byte of an SI/SO response to the EOT that closes the exchange.
    double eotDelay = 0.005;
    // A frame whose end does not arrive within this many seconds is dropped, so a stray
    // start byte cannot swallow the next good frame.
    double frameTimeout = 1.0;
};

// Misbehaviour on request. Counters count down as frames pass; the rest stay until changed.
struct PinPadFaults {
    // Answer the next n received frames with NAK whatever their LRC, and nothing more.
    int nakNext = 0;
    // Take everything in and answer nothing at all.
    bool silent = false;
    // Send the next n response frames with a wrong LRC.
    int badLrcNext = 0;
    // Send each answer in `parts` writes `delay` seconds apart (1 part: in one piece).
    struct Split {
        int parts = 1;
        double delay = 0.0;
    } splitResponse;
    // Bytes sent in front of every response frame's start character.
    std::string garbageBeforeStx;
    // Extra milliseconds before every answer after the ACK.
    double lateMs = 0.0;
};

} // namespace kestrova
