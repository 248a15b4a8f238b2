#pragma once

#include <string>
#include <vector>

#include "sim/pinpad_settings.h"

// The kestrova-sim program's command line.
namespace kestrova {

struct SimOptions {
    PinPadSettings settings;
    PinPadFaults faults;
    // Symbolic link made to the pseudo-terminal's path, and removed at exit.
    std::string linkPath;
    // Ends the program when its standard input reaches end-of-file (a parent that dies
    // takes the simulator with it).
    bool exitOnStdinEof = false;
    // Logs every frame, line and answer on standard error.
    bool verbose = false;
    bool showHelp = false;
    // --seed was given: the readings repeat from run to run. Otherwise the program seeds them
    // afresh each time it starts.
    bool seedGiven = false;
};

struct SimOptionsResult {
    SimOptions options;
    // Empty when the command line was understood; otherwise what was wrong with it.
    std::string error;
};

// `args` excludes the program name.
SimOptionsResult ParseSimOptions(const std::vector<std::string>& args);

std::string SimUsage();

// "FF7800" -> the bytes FF 78 00. Returns false on an odd length or a non-hex digit.
bool ParseHexBytes(const std::string& hex, std::string& bytes);

} // namespace kestrova
