#pragma once

#include <string>

#include "report/junit_report.h"
#include "runner/run_listener.h"

// Who and where: the station a run is on and the operator running it, named on every unit in
// the results store and the report. A station is named by --station, else by the settings
// file's [Station] Name, else by the host name. Plain C++.
namespace kestrova {

// The first of `given`, `fromSettings` and `hostName` that is not blank, trimmed and made
// printable as every stored value is (PrintableValue): a name cannot break a line, a page or
// a terminal.
std::string StationName(const std::string& given, const std::string& fromSettings,
                        const std::string& hostName);

// [Station] Name of the settings file `iniFileName`; empty when there is none (or no file).
std::string StationNameInSettings(const std::string& iniFileName);

// An operator's name as typed: blanks around it dropped, made printable as a station's.
std::string OperatorName(const std::string& typed);

// The unit's station and operator (when known) as properties of its report suite.
void AddWhoAndWhere(JUnitSuite& suite, const UnitStart& start);

} // namespace kestrova
