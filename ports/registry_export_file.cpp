#include "ports/registry_export_file.h"

#include <fstream>
#include <iterator>

#include "ports/registry_export.h"

namespace kestrova {

std::string registryExportPathFor(const std::string& settingsPath) {
    const std::size_t separator = settingsPath.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = settingsPath.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        return settingsPath + ".reg";
    }
    return settingsPath.substr(0, dot) + ".reg";
}

RegExportFileRegistry::RegExportFileRegistry(std::string path) : path_(std::move(path)) {
    refresh();
}

std::optional<RegValue> RegExportFileRegistry::query(RegRoot root, std::string_view keyPath,
                                                     std::string_view valueName) const {
    return values_.query(root, keyPath, valueName);
}

void RegExportFileRegistry::refresh() {
    values_.clear();
    problems_.clear();
    fileFound_ = false;

    std::ifstream file(path_, std::ios::binary);
    if (!file) {
        return;
    }
    fileFound_ = true;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileBytes) {
        problems_.push_back("the file is too large or cannot be read; nothing was read");
        return;
    }
    file.seekg(0, std::ios::beg);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!file.read(bytes.data(), size)) {
        problems_.push_back("the file cannot be read; nothing was read");
        return;
    }
    problems_ = parseRegExport(bytes, values_).problems;
}

} // namespace kestrova
