/*
 * Turns the arguments of an unattended run into a set of options or one error text.
 * ParseHeadlessOptions walks the arguments once, storing text values through a table of targets,
 * and then checks counts and combinations by mode: flushing a spool first, then listing ports,
 * then running a script. On an error it returns the options filled so far along with the text, so
 * a caller must look at the error before using them. WantsHeadlessRun makes the earlier choice of
 * whether this kind of run is asked for and checks nothing else.
 */
#include "headless/headless_options.h"

#include "headless/option_words.h"


namespace kestrova {

namespace {

// The upper limit for both --repeat and --max-retests; ReadCount refuses 1000000001 instead of
// cutting it down.
constexpr std::uint64_t kMaxRepeat = 1'000'000'000;

} // namespace

// An option such as --port or --watch alone gives false. The two options that take a value also
// match in the form --run=FILE, while --list-ports must stand alone.
bool WantsHeadlessRun(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (IsOption(arg, "--run") || arg == "--list-ports" || IsOption(arg, "--results-flush")) {
            return true;
        }
    }
    return false;
}

HeadlessOptionsResult ParseHeadlessOptions(const std::vector<std::string>& args) {
    HeadlessOptionsResult result;
    // A reference into result, so every early return below carries what was stored up to then.
    HeadlessOptions& options = result.options;
    struct Value {
        const char* name;
        std::string* target;
    };
    // The counts stay text until all arguments are read. Empty means not given, as TakeOptionValue
    // refuses an empty value, and the field then keeps its default.
    std::string repeat;
    std::string maxRetests;
    std::string resultsWait;
    // The targets point at the locals above and into result, so the table is good only within this
    // call. An option given twice overwrites its target, and the last value wins.
    const Value values[] = {
        {"--results-wait", &resultsWait},
        {"--results-flush", &options.flushTarget},
        {"--run", &options.scriptPath},
        {"--settings", &options.settingsPath},
        {"--junit", &options.junitPath},
        {"--log", &options.logPath},
        {"--results", &options.resultsTarget},
        {"--repeat", &repeat},
        {"--max-retests", &maxRetests},
        {"--station", &options.stationName},
        {"--operator", &options.operatorName},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Flags are compared whole, so "--watch=1" matches nothing and ends as an unknown
        // argument.
        if (arg == "--stop-on-fail") {
            options.stopOnFail = true;
            continue;
        }
        if (arg == "--watch") {
            options.watch = true;
            continue;
        }
        // Kept out of the table because it adds up: "--port COM3 --port COM7" leaves COM3 in port
        // and both in ports.
        if (IsOption(arg, "--port")) {
            std::string port;
            if (!TakeOptionValue(args, i, "--port", port, result.error)) {
                return result;
            }
            options.ports.push_back(port);
            if (options.port.empty()) {
                options.port = port;
            }
            continue;
        }
        if (arg == "--list-ports") {
            options.listPorts = true;
            continue;
        }
        bool known = false;
        for (const Value& value : values) {
            // IsOption wants the name to end there or be followed by "=", so "--results-wait" does
            // not match "--results" and the order of the table does not matter.
            if (IsOption(arg, value.name)) {
                known = true;
                // When the value is a word of its own, this moves i onto it, and the loop's own
                // step then passes it.
                if (!TakeOptionValue(args, i, value.name, *value.target, result.error)) {
                    return result;
                }
                break;
            }
        }
        if (!known) {
            result.error = "unknown argument for a test run: " + arg;
            return result;
        }
    }
    // Read ahead of the mode branches, so a bad wait is refused in every mode. Zero is a valid
    // answer here, unlike for the other two counts.
    if (!resultsWait.empty() &&
        !ReadCount(resultsWait, 0, kMaxResultsWait, options.resultsWaitSeconds)) {
        result.error = "--results-wait needs seconds from 0 to " + std::to_string(kMaxResultsWait);
        return result;
    }
    // Returns with or without an error, so a flush never reaches the demands for a script and a
    // port below.
    if (!options.flushTarget.empty()) {
        if (!options.scriptPath.empty() || options.listPorts) {
            result.error = "--results-flush forwards a results spool and runs nothing: leave "
                           "out --run and --list-ports";
        }
        return result;
    }
    if (options.listPorts) {
        if (!options.scriptPath.empty()) {
            result.error = "--list-ports lists the ports and runs nothing: leave out --run";
        }
        return result;
    }
    // The chain reports one problem at most, and a later test may rely on the earlier ones having
    // passed.
    if (options.scriptPath.empty()) {
        result.error = "--run needs a script file";
    } else if (options.port.empty()) {
        result.error = "--run needs --port COMn, a device path or simulator";
    } else if (!maxRetests.empty() &&
               !ReadCount(maxRetests, 1, kMaxRepeat, options.maxRetests)) {
        // The least count is 1 because 0 in maxRetests stands for no limit, which is what leaving
        // the option out gives.
        result.error = "--max-retests needs a count from 1 to " + std::to_string(kMaxRepeat);
    } else if (!maxRetests.empty() && options.resultsTarget.empty()) {
        result.error = "--max-retests needs --results: the store holds the unit's earlier tests";
    } else if (!repeat.empty()) {
        // Nested because the count is read only if --repeat was given; otherwise repeat stays 1.
        if (!ReadCount(repeat, 1, kMaxRepeat, options.repeat)) {
            result.error = "--repeat needs a count from 1 to " + std::to_string(kMaxRepeat);
        }
    }
    return result;
}

// The raw string begins with a line break, which leaves an empty line above the heading. The
// default wait of 10 seconds is repeated here as text and has to follow the field in
// HeadlessOptions.
std::string HeadlessUsage() {
    return R"(
Test runs (no window, no display needed):
  --run SCRIPT        run the test script (a command-set file, with ";@" directives for
                      what each command must answer) and exit: 0 all steps passed, 1 a step
                      failed or the run was stopped, 2 the script or the port is unusable
  --port PORT         COMn (numbered as in the window, [PortMap] included), a device
                      path, or simulator (the built-in simulated PIN-pad); give it
                      several times to test several devices at once
  --settings FILE     line settings, port map and framing mode from FILE
  --junit FILE        write a JUnit XML report (one test case per step; the wire
                      trace of each failed step in its system-out; one test suite per
                      device)
  --log FILE          append the run's lines to FILE, each behind the local time, and
                      its wire trace to FILE with ".wire" before the extension; with
                      several ports one log per port, its name before the extension;
                      with --watch each unit is appended under a header of its own
  --watch             keep going as a station: test each unit that appears on a port
                      (again after it was unplugged) until Ctrl+C or SIGTERM
  --results TARGET    keep every unit's result in a results store: a database file, or
                      postgresql://USER@HOST:PORT/DB; while it takes no rows they wait
                      in a spool on this disk and are forwarded when it is back
  --max-retests N     with --watch and --results: a unit whose serial the store has
                      seen fail N times is not tested again ("send to repair")
  --results-wait S    at the end wait at most S seconds (default 10) for the store;
                      rows left wait in the spool (the exit code is unchanged; rows
                      lost, neither stored nor spooled, make it 2)
  --results-flush TARGET
                      forward the rows waiting in the spool for TARGET and exit: 0
                      when none is left, 2 otherwise
  --stop-on-fail      end the run at the first failed step
  --repeat N          run the whole script N times
  --station NAME      the station's name on every unit in the results store and the
                      report (default: the settings file's [Station] Name, else the
                      host name)
  --operator NAME     who is running the units, on every unit in the results store and
                      the report
  --list-ports        list the ports (name, device, description, serial number,
                      VID:PID; tab-separated) and exit; --settings adds its [PortMap]
)";
}

} // namespace kestrova
