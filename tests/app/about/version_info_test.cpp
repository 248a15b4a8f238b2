/*
 * Checks that version numbers print as three two-digit groups and that the program's own version
 * record matches the project version and has its texts filled in.
 */
#include "app/about/version_info.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

// Each group keeps the last two decimal digits, zero padded: 123 gives "23", 100 gives "00", 65535
// gives "35". A negative number gives "00".
TEST(FormatVersion, TwoDigitGroups) {
    const struct {
        int major, minor, revision;
        const char* expected;
    } cases[] = {
        {1, 2, 3, "01.02.03"},   {10, 0, 123, "10.00.23"},  {0, 0, 0, "00.00.00"},
        {9, 10, 99, "09.10.99"}, {100, 105, 7, "00.05.07"}, {2026, 12, 1000, "26.12.00"},
        {-1, 2, 3, "00.02.03"},  {65535, 1, 1, "35.01.01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatVersion(c.major, c.minor, c.revision), c.expected)
            << c.major << "." << c.minor << "." << c.revision;
    }
}

TEST(ProgramVersionInfo, NumbersComeFromTheProjectVersion) {
    const VersionInfo info = ProgramVersionInfo();
    // Joined without padding, so the macro must hold plain numbers.
    EXPECT_EQ(std::to_string(info.major) + "." + std::to_string(info.minor) + "." +
                  std::to_string(info.revision),
              KT_EXPECTED_PROJECT_VERSION);
    EXPECT_EQ(info.title, "Kestrova Tester");
    for (const std::string* text :
         {&info.companyName, &info.legalCopyright, &info.comments, &info.legalNotice}) {
        EXPECT_FALSE(text->empty());
    }
}

} // namespace
} // namespace kestrova
