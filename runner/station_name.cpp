/*
 * Settles the names a unit carries for its station and its operator. Names are trimmed and then
 * passed through PrintableValue; StationNameInSettings returns its value as read, since
 * StationName trims it when choosing. AddWhoAndWhere writes the names held in a UnitStart into the
 * report suite.
 */
#include "runner/station_name.h"

#include <filesystem>

#include "state/profile_file.h"
#include "verdict/unit_identity.h"

namespace kestrova {

namespace {

std::string trimmed(const std::string& text) {
    constexpr const char* kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    // Blanks inside stay: for " ab c " first is 1 and the last non-blank is 4, so 4 - 1 + 1 = 4
    // characters remain.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace

std::string StationName(const std::string& given, const std::string& fromSettings,
                        const std::string& hostName) {
    for (const std::string* name : {&given, &fromSettings, &hostName}) {
        // Emptiness is judged after trimming, so a given name of spaces only gives way to the
        // settings.
        if (std::string kept = trimmed(*name); !kept.empty()) {
            return PrintableValue(kept);
        }
    }
    return {};
}

std::string StationNameInSettings(const std::string& iniFileName) {
    if (iniFileName.empty()) {
        return {};
    }
    const ProfileText profile = ProfileFile(std::filesystem::u8path(iniFileName)).read();
    return profile.get("Station", "Name").value_or(std::string());
}

std::string OperatorName(const std::string& typed) {
    return PrintableValue(trimmed(typed));
}

void AddWhoAndWhere(JUnitSuite& suite, const UnitStart& start) {
    if (!start.station.empty()) {
        suite.properties.emplace_back("station", PrintableValue(start.station));
    }
    if (!start.operatorName.empty()) {
        suite.properties.emplace_back("operator", PrintableValue(start.operatorName));
    }
}

} // namespace kestrova
