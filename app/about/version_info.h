#pragma once

#include <string>

// The program's identity as the splash and About windows show it. The numbers come from the
// build (the CMake project version); the texts live in version_info.cpp and nowhere else.
namespace kestrova {

struct VersionInfo {
    int major = 0;
    int minor = 0;
    int revision = 0;
    std::string title;
    std::string companyName;
    std::string legalCopyright;
    std::string comments; // the part number
    std::string legalNotice;
};

// This build's version information.
VersionInfo ProgramVersionInfo();

// Three two-digit groups: decimal, a leading zero below 10, only the last two digits of a
// larger number (1, 2, 3 gives "01.02.03"; 10, 0, 123 gives "10.00.23"). A negative number,
// which no build produces, is shown as 00.
std::string FormatVersion(int major, int minor, int revision);

// FormatVersion over the numbers of `info`.
std::string FormatVersion(const VersionInfo& info);

} // namespace kestrova
