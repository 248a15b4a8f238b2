#pragma once

#include <string>
#include <string_view>

// Names the window derives from a script's path: what a step line calls the script, where its
// dialogs start and what its report is called. Both "/" and "\" separate folders, so a path
// written on either system reads the same.
namespace kestrova {

// "smoke.txt" for "/bench/tests/smoke.txt"; the path itself when it has no folder.
std::string ScriptBaseName(std::string_view path);
// "/bench/tests" for "/bench/tests/smoke.txt", "/" for "/smoke.txt"; empty without a folder.
std::string ScriptFolder(std::string_view path);
// "/bench/tests/smoke.xml" beside "/bench/tests/smoke.txt": the base name without its last
// extension, with ".xml", in the script's folder and written with the script's separator.
std::string JUnitReportPathFor(std::string_view scriptPath);

} // namespace kestrova
