#pragma once

#include <optional>
#include <string>

#include "headless/headless_options.h"
#include "platform/proven_file.h"

// What can be wrong with a run's files is found before the first byte is sent, so a long run
// never ends without its report. Each answer is the reason, for a message that names the path.
namespace kestrova {

// Nothing when `path` is a settings file that can be read.
std::optional<std::string> SettingsFileProblem(const std::string& path);

// Nothing when a report can be written to `path`: the path is no folder and its folder takes
// a new file (the report is written beside the old one and then replaces it).
std::optional<std::string> ReportPathProblem(const std::string& path, FileCalls& calls);

// Nothing when `path` can be appended to (it is made when missing, as the record would).
std::optional<std::string> AppendPathProblem(const std::string& path);

// Nothing when every file the run writes (--junit, each session log and its wire trace) is a
// file of its own: none is the script, the settings file `iniFileName`, the results store or
// another output. Otherwise which output is which file.
std::optional<std::string> RunOutputsProblem(const HeadlessOptions& options,
                                             const std::string& iniFileName);

} // namespace kestrova
