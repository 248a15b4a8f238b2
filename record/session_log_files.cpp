/*
 * Chooses the names of the record's files and keeps the operator's choice in the settings. A
 * session's log gets a dated name in a folder, and the wire trace's path is derived from the
 * log's. The path functions work on text alone; whether a file exists is asked through a callable
 * the caller supplies. Settings are read and written as three values of one section, which
 * target() reduces to a single path.
 */
#include "record/session_log_files.h"

#include <cctype>

namespace kestrova {

namespace {

constexpr std::string_view kNamePrefix = "kestrova-";
constexpr std::string_view kExtension = ".log";

std::size_t lastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

// Where the extension of the path's file name begins (the path's size when it has none).
std::size_t extensionAt(const std::string& path) {
    const std::size_t separator = lastSeparator(path);
    const std::size_t nameAt = separator == std::string::npos ? 0 : separator + 1;
    // The search covers the whole path, so a dot in a folder name can turn up: in "/home/a.b/log"
    // the dot is at 7 and the name starts at 10, which means no extension.
    const std::size_t dot = path.rfind('.');
    // A leading dot names a hidden file rather than starting an extension.
    if (dot == std::string::npos || dot <= nameAt) {
        return path.size();
    }
    return dot;
}

// Any mix of case counts as true; "1", "yes" and an empty value do not.
bool isTrue(const std::string& value) {
    std::string upper;
    for (const char c : value) {
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return upper == "TRUE";
}

} // namespace

std::string SessionLogFileName(const LocalTime& time) {
    return std::string(kNamePrefix) + FormatFileStamp(time) + std::string(kExtension);
}

bool IsSessionLogFileName(std::string_view name) {
    // "kestrova-" + "YYYY-MM-DD_HH-MM-SS" + ".log"
    constexpr std::string_view kShape = "dddd-dd-dd_dd-dd-dd";
    // The length must be 9 + 19 + 4 = 32, which also keeps the substr calls in range. A name with
    // "-2" before the extension has 34 characters and is refused.
    if (name.size() != kNamePrefix.size() + kShape.size() + kExtension.size() ||
        name.substr(0, kNamePrefix.size()) != kNamePrefix ||
        name.substr(name.size() - kExtension.size()) != kExtension) {
        return false;
    }
    const std::string_view stamp = name.substr(kNamePrefix.size(), kShape.size());
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
        // A "d" in the shape asks for a digit and other characters stand for themselves. Ranges
        // are not checked, so month 99 passes.
        if (kShape[i] == 'd' ? !digit : stamp[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

std::string SessionLogPathIn(const std::string& folder, const LocalTime& time,
                             const std::function<bool(const std::string&)>& exists) {
    const std::string first = JoinPath(folder, SessionLogFileName(time));
    // Without a callable the dated name is returned untested.
    if (!exists || !exists(first)) {
        return first;
    }
    const std::string stem = first.substr(0, first.size() - kExtension.size());
    for (int n = 2; n < 1000; ++n) {
        const std::string candidate = stem + "-" + std::to_string(n) + std::string(kExtension);
        if (!exists(candidate)) {
            return candidate;
        }
    }
    return first; // a thousand sessions in one second: append to the first
}

std::string WireTracePathFor(const std::string& logPath) {
    const std::size_t at = extensionAt(logPath);
    return logPath.substr(0, at) + ".wire" + logPath.substr(at);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
    const std::size_t separator = lastSeparator(path);
    if (separator == std::string::npos) {
        return {};
    }
    // For "/a.log" the folder is "/", not empty, because JoinPath would take an empty folder to
    // mean none.
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

std::string FileNameOf(const std::string& path) {
    const std::size_t separator = lastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

SessionLogTarget SessionLogSettings::target() const {
    if (!logging) {
        return {};
    }
    // A named file wins over a folder when both are set.
    if (!file.empty()) {
        return {file, false};
    }
    return {folder, !folder.empty()};
}

SessionLogSettings ReadSessionLogSettings(const ProfileText& profile) {
    SessionLogSettings settings;
    settings.logging = isTrue(profile.get(kSessionLogSection, "Logging").value_or(""));
    settings.folder = profile.get(kSessionLogSection, "Folder").value_or("");
    settings.file = profile.get(kSessionLogSection, "File").value_or("");
    return settings;
}

bool WriteSessionLogSettings(ProfileText& profile, const SessionLogSettings& settings) {
    // Check both paths first, so a refused one leaves the section as it was.
    for (const std::string* path : {&settings.folder, &settings.file}) {
        if (path->find_first_of("\r\n") != std::string::npos) {
            return false;
        }
    }
    // All three values are written even when empty: an old File left behind would win over a newly
    // chosen Folder in target().
    return profile.set(kSessionLogSection, "Logging", settings.logging ? "True" : "False") &&
           profile.set(kSessionLogSection, "Folder", settings.folder) &&
           profile.set(kSessionLogSection, "File", settings.file);
}

} // namespace kestrova
