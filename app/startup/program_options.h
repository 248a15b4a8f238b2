#pragma once

#include <string>
#include <vector>

// The program's command line. The program needs none; the options are for trying it against
// the simulated PIN-pad and for running it from tests.
namespace kestrova {

struct ProgramOptions {
    // Start with the demonstration settings file (a port mapped to the simulated PIN-pad),
    // kept in the user's configuration folder.
    bool demo = false;
    // Settings file to use instead of the one beside the executable.
    std::string settingsPath;
    // File the terminal pane's text is copied to whenever it changes, once start-up is over.
    std::string paneDumpPath;
    // Session log appended to for this run (beside it the wire trace), whatever the settings
    // file says; the choice is not remembered.
    std::string logPath;
    bool showHelp = false;
};

struct ProgramOptionsResult {
    ProgramOptions options;
    // Empty when the command line was understood; otherwise what was wrong with it.
    std::string error;
};

// `args` excludes the program name (and the options the window toolkit took for itself).
ProgramOptionsResult ParseProgramOptions(const std::vector<std::string>& args);

// True when the arguments ask for the usage text, whatever else they hold.
bool WantsHelp(const std::vector<std::string>& args);
// True when the arguments ask for the program's version.
bool WantsVersion(const std::vector<std::string>& args);

// The arguments without those the window toolkit takes for itself ("-platform offscreen",
// "-style=fusion", "--reverse" ...), so the program's own can be checked before the toolkit
// starts: the toolkit needs a display, and without one it ends the program before any
// message could say that an option was wrong.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args);

std::string ProgramUsage();

// Name of the demonstration settings file inside the user's configuration folder.
inline constexpr const char* kDemoSettingsFileName = "kestrova-tester-demo.INI";
// The port the demonstration maps to the simulated PIN-pad.
inline constexpr int kDemoPortNumber = 40;

// The settings text a first demonstration run starts from: the port map, the saved port and,
// when given, the command set to open.
std::string DemoSettingsText(const std::string& commandSetPath = "");

// The command set a first demonstration run opens, so there is something to pick and send.
inline constexpr const char* kDemoCommandSetFileName = "Kestrova Demo Cmd Set.txt";
std::vector<std::string> DemoCommandSet();

} // namespace kestrova
