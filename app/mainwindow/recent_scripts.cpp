/*
 * Keeps a short list of script paths, newest first, stores it in numbered profile entries and
 * builds the menu captions for it. The list functions work on plain vectors: a caller loads one,
 * adds a path with WithRecentScript and saves the result. Saving only changes the ProfileText
 * passed in.
 */
#include "app/mainwindow/recent_scripts.h"

#include <algorithm>

#include "app/mainwindow/script_paths.h"

namespace kestrova {

namespace {

// Keys count from 1 while indexes count from 0: index 0 is "Script1".
std::string keyFor(std::size_t index) {
    return "Script" + std::to_string(index + 1);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The profile drops blanks and one pair of quotes around a value; quoting a path that starts
// or ends with either brings it back as it was.
std::string storedForm(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    const auto special = [](char c) { return isBlank(c) || c == '"' || c == '\''; };
    // Only the ends matter: "my file.txt" is stored as it is, but a path ending in a blank gets
    // quotes.
    if (special(path.front()) || special(path.back())) {
        return "\"" + path + "\"";
    }
    return path;
}

// A single & in a menu caption marks the shortcut key, so "R&D" has to become "R&&D" to show its
// ampersand.
std::string escapeAccelerators(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += c;
        if (c == '&') {
            out += '&';
        }
    }
    return out;
}

} // namespace

std::vector<std::string> WithRecentScript(std::vector<std::string> recent,
                                          const std::string& path) {
    if (path.empty()) {
        return recent;
    }
    // Removing the path first moves a repeat to the front: A, B, C with C added gives C, A, B. The
    // comparison is exact, including case.
    recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
    recent.insert(recent.begin(), path);
    if (recent.size() > kRecentScriptCount) {
        recent.resize(kRecentScriptCount);
    }
    return recent;
}

std::vector<std::string> LoadRecentScripts(const ProfileText& profile) {
    std::vector<std::string> recent;
    for (std::size_t i = 0; i < kRecentScriptCount; ++i) {
        const std::optional<std::string> value = profile.get(kRecentScriptsSection, keyFor(i));
        // Empty entries and repeats are skipped, so later ones move up and the result has no gaps.
        if (value && !value->empty() &&
            std::find(recent.begin(), recent.end(), *value) == recent.end()) {
            recent.push_back(*value);
        }
    }
    return recent;
}

bool SaveRecentScripts(ProfileText& profile, const std::vector<std::string>& recent) {
    bool allKept = true;
    std::size_t slot = 0;
    for (const std::string& path : recent) {
        if (slot >= kRecentScriptCount) {
            break;
        }
        // A line break would split the profile entry, so such a path is left out. It uses up no
        // slot, and the result turns false.
        if (path.find_first_of("\r\n") != std::string::npos) {
            allKept = false;
            continue;
        }
        profile.set(kRecentScriptsSection, keyFor(slot++), storedForm(path));
    }
    // Blanks the slots left over, or paths from a longer earlier list would come back on the next
    // load.
    for (; slot < kRecentScriptCount; ++slot) {
        profile.set(kRecentScriptsSection, keyFor(slot), "");
    }
    return allKept;
}

std::string RecentScriptCaption(std::size_t index, std::string_view path) {
    // Index 0 gives a caption starting "&1 ", which makes the digit the shortcut key.
    std::string caption = "&" + std::to_string(index + 1) + " " +
                          escapeAccelerators(ScriptBaseName(path));
    const std::string folder = ScriptFolder(path);
    if (!folder.empty()) {
        caption += "  (" + escapeAccelerators(folder) + ")";
    }
    return caption;
}

} // namespace kestrova
