/*
 * Checks that watching for the device's return is on by default and that only an explicit "off"
 * word in the right section disables it.
 */
#include <gtest/gtest.h>

#include "state/reconnect_settings.h"

namespace kestrova {
namespace {

TEST(ReconnectSettings, OnUnlessTheFileSwitchesItOff) {
    struct Case {
        const char* file;
        bool on;
    };
    // A missing key and an empty value both leave it on. The words 0, off, no and false count in
    // either case, and only under [Reconnect].
    const Case cases[] = {
        {"", true},
        {"[COMSettings]\r\nComPort= 1\r\n", true},
        {"[Reconnect]\r\nWatchForReturn=1\r\n", true},
        {"[Reconnect]\r\nWatchForReturn=\r\n", true},
        {"[Reconnect]\r\nWatchForReturn=0\r\n", false},
        {"[reconnect]\nwatchforreturn= Off\n", false},
        {"[Reconnect]\r\nWatchForReturn=no\r\n", false},
        {"[Reconnect]\r\nWatchForReturn=FALSE\r\n", false},
        {"[Other]\r\nWatchForReturn=0\r\n", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReconnectWatchEnabled(ProfileText(c.file)), c.on) << c.file;
    }
}

} // namespace
} // namespace kestrova
