#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The command line of an unattended test run: kestrova-tester --run SCRIPT --port PORT ...
namespace kestrova {

struct HeadlessOptions {
    std::string scriptPath;
    // "COMn", a device path, or "simulator": the first --port.
    std::string port;
    // Every --port in the order given; more than one runs the script on each at once.
    std::vector<std::string> ports;
    // Keep going as a station: a unit tested each time a device appears on a port.
    bool watch = false;
    // The results store: a file path (SQLite) or postgresql://USER@HOST:PORT/DB; empty: none.
    std::string resultsTarget;
    // A station's unit that failed this often is sent to repair; 0: no limit.
    std::uint64_t maxRetests = 0;
    // How long the end of a run waits for the store at most, in seconds (--results-wait).
    std::uint64_t resultsWaitSeconds = 10;
    // --results-flush TARGET: forward the rows waiting in the spool for TARGET, run nothing.
    std::string flushTarget;
    std::string settingsPath; // empty: the settings file beside the executable
    std::string junitPath;    // empty: no report
    std::string logPath;      // session log (the wire trace beside it); empty: none
    bool listPorts = false;   // list the ports and exit, no run
    bool stopOnFail = false;
    std::uint64_t repeat = 1;
    // Who and where (station_name.h): empty station, the settings file's or the host's.
    std::string stationName;
    std::string operatorName;
};

struct HeadlessOptionsResult {
    HeadlessOptions options;
    std::string error; // empty when understood
};

// True when the arguments ask for a test run (--run anywhere) or the port list
// (--list-ports), which need no display.
bool WantsHeadlessRun(const std::vector<std::string>& args);

// `args` excludes the program name.
HeadlessOptionsResult ParseHeadlessOptions(const std::vector<std::string>& args);

// The usage lines of a test run, for the program's --help.
std::string HeadlessUsage();

} // namespace kestrova
