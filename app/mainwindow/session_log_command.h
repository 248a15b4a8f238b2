#pragma once

#include "app/mainwindow/prompts.h"
#include "app/mainwindow/session_log.h"

#include <string>

namespace kestrova {

// The dialog's title tells the operator how to choose between the two kinds of target.
inline constexpr const char* kLogToFileTitle =
    "Log to File (keep the dated name for a new file every session in that folder)";

// "Log to File...": while recording, stops it; otherwise asks for the file, offering a dated
// name in the last folder. Keeping a dated name means "a new file every session in this
// folder"; any other name is one file every session appends to. The choice goes into the
// settings file's own section (`iniFileName` empty: nothing is remembered); the dialog
// starts in `fallbackFolder` when no folder was chosen before.
void LogToFileCommand(SessionLog& log, Prompts& prompts, const std::string& iniFileName,
                      const std::string& fallbackFolder);

// At start-up: `commandLineFile` (the --log option) is appended to when given, without
// being remembered; otherwise the settings file's choice is taken up again.
void StartRememberedSessionLog(SessionLog& log, const std::string& iniFileName,
                               const std::string& commandLineFile);

} // namespace kestrova
