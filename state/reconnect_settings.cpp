/*
 * Reads one switch from the profile: four words, compared in lower case, turn the watch off, while
 * a missing key or other text leaves it on.
 */
#include "state/reconnect_settings.h"

#include <string>

namespace kestrova {

bool ReconnectWatchEnabled(const ProfileText& profile) {
    const std::optional<std::string> value = profile.get(kReconnectSection, kReconnectWatchKey);
    if (!value) {
        return true;
    }
    std::string word;
    for (const char c : *value) {
        word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return !(word == "0" || word == "no" || word == "off" || word == "false");
}

} // namespace kestrova
