#pragma once

#include <string>

#include "runner/headless_options.h"
#include "runner/port_target.h"
#include "runner/script.h"

class QCoreApplication;

// The headless run on several ports at once (--port given more than once), with a results
// store (--results), or as a station (--watch). One device run per port on the one event
// loop; every line names its port when there are several.
namespace kestrova {

// Whether the options need this face rather than the plain one-port run.
bool WantsLineRun(const HeadlessOptions& options);

// Runs and returns the exit code (see headless_run.h). `script` is parsed already.
int RunLine(QCoreApplication& app, const HeadlessOptions& options, const LineConfig& config,
            Script script);

// A line of one device's output: "PORT: text" when several devices share the output,
// the text alone when there is one.
std::string DeviceLine(const std::string& port, bool several, const std::string& text);

// "captured firmware=KT-PP 01.02.03"
std::string CapturedLine(const Captured& value);

} // namespace kestrova
