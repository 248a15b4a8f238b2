/*
 * Parses the command line into ProgramOptions and supplies the fixed texts for the usage page and
 * the first demonstration run. The parsers keep no state: each walks the argument list once from
 * the left, and options that take a value move the index past it. WithoutToolkitOptions() lets the
 * caller run ParseProgramOptions() on the arguments before the window toolkit has removed its own,
 * and again on what the toolkit left. Parsing stops at the first error, which the caller finds in
 * the result's error text.
 */
#include "app/startup/program_options.h"

namespace kestrova {

namespace {

// Pairs an option's name with the ProgramOptions member it fills, so one loop can parse all
// options that take a file.
struct ValueOption {
    const char* name;
    std::string ProgramOptions::*target;
};
// A new file option needs a row here for parsing; the text in ProgramUsage() is separate and must
// be extended by hand.
constexpr ValueOption kValueOptions[] = {
    {"--settings", &ProgramOptions::settingsPath},
    {"--pane-dump", &ProgramOptions::paneDumpPath},
    {"--log", &ProgramOptions::logPath},
};

// "--name=value" splits; "--name" alone takes the next argument.
bool takeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
               std::string& value, std::string& error) {
    // The caller has already checked with matches() that this argument is the name alone or the
    // name with "=", so the second branch can only be the bare name.
    const std::string& arg = args[i];
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
        // The index is the caller's own, so moving it here keeps the file name from being parsed
        // as an argument in its turn.
        value = args[++i];
    } else {
        error = name + " needs a file name";
        return false;
    }
    // Catches "--log=" as well as an empty next argument; an empty path would otherwise look the
    // same as an option not given.
    if (value.empty()) {
        error = name + " needs a file name";
        return false;
    }
    return true;
}

// The window toolkit's own options, which it accepts with one dash or two; the first group
// takes a value (as the next argument or after "=").
constexpr const char* kToolkitValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowtitle", "qwindowicon", "display", "geometry", "title", "name", "icon", "style",
    "stylesheet", "session", "qmljsdebugger"};
constexpr const char* kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync",
                                         "testability"};

// The character after the name must be "=", so "--log=a.txt" matches "--log" but "--logs" does not
// and ends up as an unknown argument.
bool matches(const std::string& arg, const std::string& name) {
    return arg == name || (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
                           arg[name.size()] == '=');
}

} // namespace

bool WantsHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

bool WantsVersion(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--version") {
            return true;
        }
    }
    return false;
}

std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // With position 0, rfind tests only the start of the argument. Two dashes are tried before
        // one, so "--style" and "-style" both become "style"; an argument without a dash becomes
        // empty and matches no toolkit name.
        std::string bare = arg.rfind("--", 0) == 0 ? arg.substr(2)
                           : arg.rfind('-', 0) == 0 ? arg.substr(1)
                                                    : std::string();
        const std::size_t equals = bare.find('=');
        const bool hasValue = equals != std::string::npos;
        // Without "=" the position is npos, and substr then keeps the whole name.
        bare = bare.substr(0, equals);
        bool toolkit = false;
        for (const char* name : kToolkitValueOptions) {
            if (bare == name) {
                toolkit = true;
                // For "-platform offscreen" the index moves on and both arguments are dropped;
                // "-style=fusion" carries its value, so the argument after it is still looked at.
                // The names in the table differ, so at most one value is skipped.
                if (!hasValue && i + 1 < args.size()) {
                    ++i; // its value
                }
            }
        }
        for (const char* name : kToolkitFlags) {
            // A flag written with a value, such as "--reverse=1", is not taken as the toolkit's
            // and stays in the list.
            toolkit = toolkit || (bare == name && !hasValue);
        }
        if (!toolkit) {
            kept.push_back(arg);
        }
    }
    return kept;
}

// On an error the options hold whatever was read before it, so callers must look at the error
// first. A repeated file option keeps the last value.
ProgramOptionsResult ParseProgramOptions(const std::vector<std::string>& args) {
    ProgramOptionsResult result;
    ProgramOptions& options = result.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.showHelp = true;
            continue;
        }
        if (arg == "--demo") {
            options.demo = true;
            continue;
        }
        bool known = false;
        for (const ValueOption& option : kValueOptions) {
            if (matches(arg, option.name)) {
                known = true;
                if (!takeValue(args, i, option.name, options.*option.target, result.error)) {
                    return result;
                }
                break;
            }
        }
        if (!known) {
            result.error = "unknown argument: " + arg;
            return result;
        }
    }
    // Tested after the loop so that the order of the two options does not matter.
    if (options.demo && !options.settingsPath.empty()) {
        result.error = "--demo and --settings name different settings files; give one";
    }
    return result;
}

// The demonstration file name and COM40 are written out here, so a change to kDemoSettingsFileName
// or kDemoPortNumber must be repeated in this text.
std::string ProgramUsage() {
    return R"(Usage: kestrova-tester [options]

A desktop terminal for the Kestrova PIN-pad. It needs no options: the settings file is the
executable's name with ".INI", beside the executable.

Options:
  --demo              use the demonstration settings file in the user's configuration
                      folder (kestrova-tester-demo.INI, made on first use), where port
                      COM40 is the simulated PIN-pad; the normal settings file is not
                      touched
  --settings FILE     use FILE as the settings file (read at start, written at exit)
  --pane-dump FILE    copy the terminal pane's text to FILE whenever it changes, once
                      start-up is over (for automated tests)
  --log FILE          append this session's log to FILE (every line of the terminal pane
                      with the local time) and its wire trace to FILE with ".wire" before
                      the extension; the Log to File choice of the settings is not used
  --version           show the program's version
  -h, --help          show this text

Port numbers: COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65 on /dev/ttyACM0
on (Linux). The settings file's section [PortMap] maps a number to any device or to the
simulated PIN-pad:
  [PortMap]
  COM40=simulator
  COM41=/tmp/pinpad
)";
}

std::string DemoSettingsText(const std::string& commandSetPath) {
    const std::string port = std::to_string(kDemoPortNumber);
    // For port 40 this gives "COM40=simulator" under [PortMap] and "ComPort= 40" under
    // [COMSettings], so the port that is mapped and the port that is saved cannot drift apart.
    std::string text =
        "[PortMap]\r\nCOM" + port + "=simulator\r\n[COMSettings]\r\nComPort= " + port + "\r\n";
    if (!commandSetPath.empty()) {
        text += "[FileSettings]\r\nLastFileOpened=" + commandSetPath + "\r\n";
    }
    return text;
}

// The doubled backslash puts the four characters \x1C into the line, not the control byte itself.
std::vector<std::string> DemoCommandSet() {
    // Commands the simulated PIN-pad answers, each with a decoded result.
    return {
        "; Demonstration set: pick a line (or type a command) and press Enter or Send",
        "44",
        "72",
        "53",
        "55",
        "99",
        "40",
        "304012345678901234\\x1C0000001000",
        "; SI/SO framing: load master key 1, then check it (each answer ends with EOT)",
        "0210123456789ABCDEF",
        "041",
    };
}

} // namespace kestrova
