/*
 * Answers registry look-ups from a map filled from an export file. The constructor and refresh
 * share one reading routine; query looks only at the map, so a changed file goes unseen until the
 * next refresh.
 */
#include "ports/registry_export_file.h"

#include "platform/bounded_read.h"
#include "ports/registry_export.h"

namespace kestrova {

std::string registryExportPathFor(const std::string& settingsPath) {
    const std::size_t separator = settingsPath.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = settingsPath.rfind('.');
    // A dot before the file name belongs to a folder: "my.dir/settings" has its dot at 2 and its
    // name at 7, so ".reg" is added at the end.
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
    // Emptied before the read, so a file that has vanished or is refused leaves no old values
    // behind.
    values_.clear();
    problems_.clear();
    fileFound_ = false;

    const BoundedRead read = ReadFileBounded(path_, kMaxFileBytes);
    if (read.status == BoundedRead::Status::Missing) {
        return;
    }
    fileFound_ = true;
    if (read.status == BoundedRead::Status::Refused) {
        problems_.push_back("the file cannot be read (" + read.reason + "); nothing was read");
        return;
    }
    const std::string& bytes = read.bytes;
    problems_ = parseRegExport(bytes, values_).problems;
}

} // namespace kestrova
