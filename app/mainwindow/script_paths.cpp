#include "app/mainwindow/script_paths.h"

namespace kestrova {

namespace {

constexpr std::string_view kSeparators = "/\\";

} // namespace

std::string ScriptBaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of(kSeparators);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ScriptFolder(std::string_view path) {
    const std::size_t slash = path.find_last_of(kSeparators);
    if (slash == std::string_view::npos) {
        return {};
    }
    // The root keeps its separator: "/" names a folder, "" does not.
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string JUnitReportPathFor(std::string_view scriptPath) {
    std::string name = ScriptBaseName(scriptPath);
    const std::size_t dot = name.find_last_of('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    name += ".xml";
    const std::size_t slash = scriptPath.find_last_of(kSeparators);
    if (slash == std::string_view::npos) {
        return name;
    }
    return std::string(scriptPath.substr(0, slash + 1)) + name;
}

} // namespace kestrova
