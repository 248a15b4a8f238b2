#pragma once

#include <chrono>
#include <string>
#include <vector>

// The line's web server from the command line:
// kestrova-tester --serve TARGET [--listen ADDR:PORT] [--unit-key NAME]. It serves until
// Ctrl+C or SIGTERM.
namespace kestrova {

struct ServeOptions {
    std::string target;               // the results store, as for --results
    std::string address = "127.0.0.1"; // only this machine, unless another address is given
    int port = 8080;
    std::string unitKey = "serial";
    std::string settingsPath; // [Line] from; empty: the settings file beside the program
};

struct ServeOptionsResult {
    ServeOptions options;
    std::string error; // empty when understood
};

// True when the arguments ask for the server (--serve anywhere).
bool WantsServe(const std::vector<std::string>& args);
// `args` excludes the program name.
ServeOptionsResult ParseServeOptions(const std::vector<std::string>& args);
std::string ServeUsage();

// The whole program for --serve: 0 stopped by a request, 1 the address cannot be listened on
// or the store named is no store, 2 the command line is wrong.
int RunServe(int argc, char** argv);

} // namespace kestrova
