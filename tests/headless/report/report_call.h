#pragma once

// A report asked for as the command line asks, its outputs kept for the test to read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "headless/report_options.h"
#include "headless/report_run.h"

namespace kestrova::test {

// The exit code; `out` and `err` hold what it printed, and only that.
inline int reportCalled(const std::vector<std::string>& args, std::ostringstream& out,
                        std::ostringstream& err) {
    const ReportOptionsResult parsed = ParseReportOptions(args);
    EXPECT_EQ(parsed.error, "");
    out.str({});
    err.str({});
    return WriteShiftReport(parsed.options, "kestrova-tester 1.2.3", out, err);
}

} // namespace kestrova::test
