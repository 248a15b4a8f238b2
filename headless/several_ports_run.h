#pragma once

#include <string>
#include <vector>

#include "record/record_header.h"
#include "headless/headless_options.h"
#include "runner/port_target.h"
#include "runner/script.h"

class QCoreApplication;

// Every headless run: on one port or several at once (--port given more than once), with or
// without a results store (--results), or as a station (--watch). One device run per port on
// the one event loop (one port is a list of one); every line names its port when there are
// several.
namespace kestrova {

class StopSignals;

// Runs and returns the exit code (see headless_run.h). `script` is checked already, and so
// are the report's and the log's paths; `stopSignals` was set up before any thread started.
// `header`: the program and the settings file, for each device's log.
int RunSeveralPorts(QCoreApplication& app, const HeadlessOptions& options,
                    const PortConfig& config, const RecordHeader& header, Script script,
                    StopSignals& stopSignals);

// A line of one device's output: "PORT: text" when several devices share the output,
// the text alone when there is one.
std::string DeviceLine(const std::string& port, bool several, const std::string& text);

// The session log of one of several devices: the port, made fit for a file name, before the
// extension ("run.log" and COM41 give "run.COM41.log"; /dev/ttyUSB0 gives
// "run.dev_ttyUSB0.log"). With one device the path as given.
std::string DeviceLogPath(const std::string& logPath, const std::string& port, bool several);
// Every device's session log of a run or a station (empty without --log), in the ports' order.
std::vector<std::string> DeviceLogPaths(const HeadlessOptions& options);

} // namespace kestrova
