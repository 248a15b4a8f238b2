#pragma once

#include <string>
#include <vector>

#include "ports/registry.h"

// The registry on systems without one: an export file of the keys the program reads, taken
// from a Windows machine with the system's registry editor. It lies beside the settings file
// under the same name with the extension ".reg". Without the file every look-up finds nothing.
namespace kestrova {

// "KESTROVA.INI" -> "KESTROVA.reg"; the folder is kept. A path without an extension gets
// ".reg" added.
std::string registryExportPathFor(const std::string& settingsPath);

class RegExportFileRegistry : public Registry {
public:
    // Files larger than this are not read: an export of the driver's keys is a few kilobytes.
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

    // Reads the file at once.
    explicit RegExportFileRegistry(std::string path);

    std::optional<RegValue> query(RegRoot root, std::string_view keyPath,
                                  std::string_view valueName) const override;
    // Reads the file again: a new export replaces what was read before.
    void refresh() override;

    const std::string& path() const { return path_; }
    bool fileFound() const { return fileFound_; }
    // What was wrong with the file, one line each (empty when it was read cleanly or is absent).
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::string path_;
    MapRegistry values_;
    bool fileFound_ = false;
    std::vector<std::string> problems_;
};

} // namespace kestrova
