// The --log option of the command line.
#include "app/startup/program_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

TEST(LogOption, NamesTheSessionLogFile) {
    struct Case {
        std::vector<std::string> args;
        std::string logPath;
        std::string errorStart; // empty: understood
    };
    // The file name may follow as its own argument, blanks included, or after an equals sign. A
    // missing or empty name is an error, and "--logs=x" shows that merely starting with "--log" is
    // not enough.
    const Case cases[] = {
        {{}, "", ""},
        {{"--log", "/tmp/bench 3.log"}, "/tmp/bench 3.log", ""},
        {{"--log=/tmp/x.log", "--demo"}, "/tmp/x.log", ""},
        {{"--settings", "s.INI", "--log", "l.log"}, "l.log", ""},
        {{"--log"}, "", "--log needs"},
        {{"--log="}, "", "--log needs"},
        {{"--logs=x"}, "", "unknown argument"},
    };
    for (const Case& c : cases) {
        const ProgramOptionsResult result = ParseProgramOptions(c.args);
        if (c.errorStart.empty()) {
            EXPECT_EQ(result.error, "");
            EXPECT_EQ(result.options.logPath, c.logPath);
        } else {
            // Searching backwards from position 0 matches only at the start, so the rest of the
            // message may vary.
            EXPECT_EQ(result.error.rfind(c.errorStart, 0), 0u) << result.error;
        }
    }
    EXPECT_NE(ProgramUsage().find("--log FILE"), std::string::npos);
}

} // namespace
} // namespace kestrova
