#pragma once

#include <ostream>
#include <string>

#include "headless/report_options.h"

// A shift report from the command line: reads the store, writes the page or prints the
// headline. The page's charts need a QApplication: RunReport makes one on the offscreen
// platform, so no display is needed.
namespace kestrova {

// With an application already there. 0 done, 1 the store could not be read or the page not
// written (said on `err`).
int WriteShiftReport(const ReportOptions& options, const std::string& program, std::ostream& out,
                     std::ostream& err);

// The whole program for --report: 0 done, 1 as above, 2 the command line is wrong.
int RunReport(int argc, char** argv, const std::string& program);

} // namespace kestrova
