#pragma once

#include <memory>
#include <string>

#include "ports/registry.h"

namespace kestrova {

// The registry the program reads. On Windows it is the system's own, opened for reading only;
// elsewhere it is the export file beside the settings file (registryExportPathFor), and without
// that file every look-up finds nothing.
std::unique_ptr<Registry> makeSystemRegistry(const std::string& settingsPath);

} // namespace kestrova
