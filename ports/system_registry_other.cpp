/*
 * Builds the registry from an export file, which the constructor reads before this returns.
 */
#include "ports/registry_export_file.h"
#include "ports/system_registry.h"

namespace kestrova {

std::unique_ptr<Registry> makeSystemRegistry(const std::string& settingsPath) {
    return std::make_unique<RegExportFileRegistry>(registryExportPathFor(settingsPath));
}

} // namespace kestrova
