/*
 * Fills in the program's version data, with numbers from the build and fixed texts, and formats
 * the numbers for display.
 */
#include "app/about/version_info.h"

#include "version_info_build.h"

namespace kestrova {

namespace {

std::string twoDigits(int number) {
    std::string text = std::to_string(number < 0 ? 0 : number);
    if (text.size() < 2) {
        text.insert(0, 1, '0');
    }
    // The padding above guarantees two characters, so the subtraction cannot wrap below zero. 7
    // becomes "07", and 123 is cut to "23".
    return text.substr(text.size() - 2);
}

} // namespace

VersionInfo ProgramVersionInfo() {
    VersionInfo info;
    info.major = KT_VERSION_MAJOR;
    info.minor = KT_VERSION_MINOR;
    info.revision = KT_VERSION_REVISION;
    info.title = "Kestrova Tester";
    info.companyName = "Kestrova";
    info.legalCopyright = "Copyright (C) Kestrova";
    info.comments = "KT-TESTER-01";
    info.legalNotice = "Provided as is, without warranty.";
    return info;
}

std::string FormatVersion(int major, int minor, int revision) {
    return twoDigits(major) + "." + twoDigits(minor) + "." + twoDigits(revision);
}

std::string FormatVersion(const VersionInfo& info) {
    return FormatVersion(info.major, info.minor, info.revision);
}

} // namespace kestrova
