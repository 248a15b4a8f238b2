#pragma once

#include <string>
#include <vector>

#include "runner/script.h"

// The box that tells why a script cannot run, for every window that runs scripts.
namespace kestrova {

// `lead`, then the first few errors a line each ("file:line: message"), then "(N more)" when
// there were more: the operator fixes the first ones first.
std::string ScriptErrorsMessage(const std::string& lead, const std::vector<ScriptError>& errors);

} // namespace kestrova
