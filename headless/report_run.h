#pragma once

#include <ostream>
#include <string>

#include "headless/report_options.h"

// A shift report from the command line: reads the store, writes the page or prints the
// headline. The page's charts need a QApplication: RunReport makes one on the offscreen
// platform, so no display is needed.
namespace kestrova {

class StopSignals;

// With an application already there, whose event loop turns while the store is read; with
// the options' unit, that unit's history as text instead. The settings file's [Line] gives
// the period's shifts and zone; what it gets wrong is said on `err` once. 0 done, 1 the store
// could not be read, did not answer within the options' wait, or a stop request came first, or
// the page was not written, or the store has no run of the station or the unit asked for
// (said on `err`); 2 the page would
// overwrite an input, or the period cannot be had from the settings. A reading left unanswered may
// still hold its thread when this returns.
int WriteShiftReport(const ReportOptions& options, const std::string& program, std::ostream& out,
                     std::ostream& err, StopSignals* stopSignals = nullptr);

// The whole program for --report: 0 done, 1 as above, 2 the command line is wrong. SIGINT and
// SIGTERM end it at once; a reading held by a hung server does not keep it.
int RunReport(int argc, char** argv, const std::string& program);

} // namespace kestrova
