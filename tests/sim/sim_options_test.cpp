/*
 * Checks how a command line for the simulated device becomes settings, faults and run options.
 * Each test hands a list of arguments to ParseSimOptions and looks at the error text first: an
 * empty one means the options can be used, any other text means refusal. The cases cover the
 * defaults, one long command line with many options together, refused values and the short form of
 * the split option.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_options.h"

namespace kestrova {
namespace {

// These are the values a run gets without arguments. The component tests also rely on this version
// text, since they expect it in the answer to command 44.
TEST(SimOptions, NoArgumentsGiveTheDefaultDevice) {
    const SimOptionsResult result = ParseSimOptions({});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.options.settings.dialect, Dialect::Framed);
    EXPECT_TRUE(result.options.settings.docked);
    EXPECT_EQ(result.options.settings.versionText, "KT-PP 01.02.03");
    EXPECT_FALSE(result.options.faults.silent);
    EXPECT_EQ(result.options.linkPath, "");
}

TEST(SimOptions, EveryOptionReachesItsSetting) {
    // One list sets many options at once, so an option that takes too many or too few arguments
    // would shift all those after it and show up below.
    const SimOptionsResult result = ParseSimOptions({"--udv",
                                                     "--undocked",
                                                     "--version-text",
                                                     "X 9",
                                                     "--dsn",
                                                     "D",
                                                     "--ksn",
                                                     "",
                                                     "--key",
                                                     "B",
                                                     "--port-number",
                                                     "15",
                                                     "--ack-delay",
                                                     "2",
                                                     "--response-delay",
                                                     "12.5",
                                                     "--nak",
                                                     "3",
                                                     "--silent",
                                                     "--bad-lrc",
                                                     "2",
                                                     "--split",
                                                     "4:20",
                                                     "--garbage",
                                                     "ff00",
                                                     "--late",
                                                     "800",
                                                     "--link",
                                                     "/tmp/x",
                                                     "--exit-on-stdin-eof",
                                                     "--verbose"});
    // ASSERT stops here on a refused line, because the checks that follow would otherwise report a
    // string of misleading differences.
    ASSERT_EQ(result.error, "");
    const SimOptions& o = result.options;
    EXPECT_EQ(o.settings.dialect, Dialect::Udv);
    EXPECT_FALSE(o.settings.docked);
    EXPECT_EQ(o.settings.versionText, "X 9");
    EXPECT_EQ(o.settings.dsn, "D");
    // An empty argument is accepted for this option and stored as empty, whereas "--link" refuses
    // one.
    EXPECT_EQ(o.settings.ksn, "");
    EXPECT_EQ(o.settings.keyPressed, 'B');
    EXPECT_EQ(o.settings.udvPortNumber, 15);
    // Delays are typed in milliseconds and held in seconds: "2" becomes 0.002 and "12.5" becomes
    // 0.0125.
    EXPECT_DOUBLE_EQ(o.settings.ackDelay, 0.002);
    EXPECT_DOUBLE_EQ(o.settings.responseDelay, 0.0125);
    EXPECT_EQ(o.faults.nakNext, 3);
    EXPECT_TRUE(o.faults.silent);
    EXPECT_EQ(o.faults.badLrcNext, 2);
    // "4:20" splits at the colon into four parts and a delay of 20 ms, which is held as 0.020
    // seconds.
    EXPECT_EQ(o.faults.splitResponse.parts, 4);
    EXPECT_DOUBLE_EQ(o.faults.splitResponse.delay, 0.020);
    // The length 2 is needed because the second byte is zero; built from the bare literal, the
    // string would end after the first byte.
    EXPECT_EQ(o.faults.garbageBeforeStx, std::string("\xFF\x00", 2));
    // Unlike the delays above, this value stays in milliseconds, so 800 is not scaled.
    EXPECT_DOUBLE_EQ(o.faults.lateMs, 800.0);
    EXPECT_EQ(o.linkPath, "/tmp/x");
    EXPECT_TRUE(o.exitOnStdinEof);
    EXPECT_TRUE(o.verbose);
    EXPECT_FALSE(o.showHelp);
    EXPECT_TRUE(ParseSimOptions({"--help"}).options.showHelp);
}

TEST(SimOptions, BadCommandLinesAreRefusedWithAReason) {
    // The list mixes an unknown option, a missing argument, trailing characters, a half-typed
    // split, an odd count of hex digits, and numbers that parse but are refused, such as 99999,
    // nan and 1e300.
    const std::vector<std::vector<std::string>> bad = {{"--bogus"},
                                                       {"--nak"},
                                                       {"--nak", "-1"},
                                                       {"--nak", "2x"},
                                                       {"--split", "0"},
                                                       {"--split", "2:"},
                                                       {"--split", "2:-5"},
                                                       {"--late", "soon"},
                                                       {"--key", "AB"},
                                                       {"--garbage", "F"},
                                                       {"--garbage", "GG"},
                                                       {"--link", ""},
                                                       {"--port-number", "99999"},
                                                       {"--late", "nan"},
                                                       {"--ack-delay", "1e300"}};
    for (const std::vector<std::string>& args : bad) {
        // The argument count in the message tells apart rows that start with the same option, such
        // as "--nak" with and without its value.
        EXPECT_NE(ParseSimOptions(args).error, "") << args.front() << ' ' << args.size();
    }
}

TEST(SimOptions, SplitWithoutDelaySendsPiecesBackToBack) {
    // Leaving out the colon is allowed and gives a delay of zero, while the "2:" in the refused
    // list promises a delay and then lacks it.
    const SimOptionsResult result = ParseSimOptions({"--split", "2"});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.options.faults.splitResponse.parts, 2);
    EXPECT_DOUBLE_EQ(result.options.faults.splitResponse.delay, 0.0);
}

} // namespace
} // namespace kestrova
