#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/junit_report.h"

// Reads back a report this program wrote, so a station started again with the same report
// keeps the units of its earlier sessions in it.
namespace kestrova {

// The report's suites. A file that is not there gives none and no error; a file that is no
// report of this program's gives none with `error` set, so the caller never writes over it.
std::vector<JUnitSuite> ReadJUnitSuites(const std::string& path, std::string& error);

// The highest "unit" property among the suites (0 when none has one).
std::uint64_t LastUnitNumber(const std::vector<JUnitSuite>& suites);

} // namespace kestrova
