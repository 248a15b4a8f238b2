/*
 * Runs whole command exchanges against a scripted device and checks the terminal text, the bytes
 * written and the flags left in the window state. A test builds a rig, attaches a device when it
 * wants answers, presets flags, and only then sends, because the device answers from inside the
 * write. Waits run on the pump's virtual clock, so timing is checked without real delay.
 */
#include <gtest/gtest.h>

#include "device_scripts.h"
#include "link/device_test.h"

namespace kestrova::testing {
namespace {

const std::string kFrame72 = Frame("72");
// The last mark is the checksum, not a reply: '7' xor '2' xor ETX is 0x37 ^ 0x32 ^ 0x03 = 0x06,
// which prints as <ACK>. What the device answered follows in round brackets.
const std::string kLine72 = "\r\nSent  --> <STX>72<ETX><ACK>";
const std::string kBanner = "\r\n*********************************\r\n*** FAILED - Too many "
                            "retries ***\r\n*********************************\r\n";

TEST(DeviceTest, WhatTheOperatorSeesForEachKindOfDevice) {
    struct Case {
        const char* name;
        std::vector<ScriptedDevice::Reply> replies;
        std::uint8_t headerMode;
        std::string terminal;
        std::size_t frameWrites;
        bool ackAfter;
    };
    // Silence ends as an acknowledgement after one write, while a framed command refused three
    // times gives up with the banner and no acknowledgement. With header mode 2 the bare text goes
    // out and a refusal is not retried, yet bAckRcvd still ends true.
    const Case cases[] = {
        {"acknowledges", {{kAck, ""}}, 0, kLine72 + " (ACK rcvd)\r\n", 1, true},
        {"silent", {}, 0, kLine72 + "\r\n", 1, true},
        {"refuses every time",
         {{kNak, ""}},
         0,
         kLine72 + " (Rcvd NAK)\r\n" + kLine72 + " (Rcvd NAK)\r\n" + kLine72 + " (Rcvd NAK)\r\n" +
             kBanner,
         3,
         false},
        {"refuses twice then acknowledges",
         {{kNak, ""}, {kNak, ""}, {kAck, ""}},
         0,
         kLine72 + " (Rcvd NAK)\r\n" + kLine72 + " (Rcvd NAK)\r\n" + kLine72 + " (ACK rcvd)\r\n",
         3,
         true},
        {"unframed refused", {{kNak, ""}}, 2, "\r\nSent  --> 72 (Rcvd NAK)\r\n\r\n", 1, true},
    };
    for (const Case& c : cases) {
        for (const bool waitFlag : {true, false}) {
            LinkRig rig;
            ScriptedDevice device{c.replies};
            device.attachTo(rig.serial);
            rig.state.HeaderMode = c.headerMode;
            rig.state.bNakRcvd = true; // cleared by every write of the exchange
            OTP_Send(rig.link, "72", waitFlag);
            EXPECT_EQ(rig.terminal.text(), c.terminal) << c.name;
            std::size_t frames = 0;
            for (const std::string& w : rig.serial.writes) {
                frames += w == (c.headerMode == 2 ? std::string("72") : kFrame72) ? 1 : 0;
            }
            EXPECT_EQ(frames, c.frameWrites) << c.name;
            EXPECT_EQ(rig.state.bAckRcvd, c.ackAfter) << c.name;
            EXPECT_TRUE(rig.commandList.calls.empty()) << c.name;
        }
    }
}

TEST(DeviceTest, TheLinkIsBusyWhileTheExchangeWaitsAndFreeAfter) {
    LinkRig rig;
    ScriptedDevice device{{{kNak, ""}, {kAck, ""}}};
    device.attachTo(rig.serial);
    int passes = 0;
    int busyPasses = 0;
    // The pump runs this on each event pass, so it samples the link during the waits, the retry
    // after the NAK included. Without the check on passes, the equality would also hold at 0 == 0.
    rig.pump.addSource([&] {
        ++passes;
        busyPasses += ExchangeUnderWay(rig.link) ? 1 : 0;
    });
    OTP_Send(rig.link, "72", true);
    EXPECT_GT(passes, 0);
    EXPECT_EQ(busyPasses, passes);
    EXPECT_FALSE(ExchangeUnderWay(rig.link));
}

TEST(DeviceTest, SilentDeviceCountsDownInPanelTwo) {
    LinkRig rig;
    OTP_Send(rig.link, "72", true);
    EXPECT_EQ(rig.window.panel2, (std::vector<std::string>{"2", "1", "0", ""}));
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST(DeviceTest, ResponseThatFollowsTheAckLandsInTheSameExchange) {
    LinkRig rig;
    const std::string response = Frame("44V1.02 Kestrova");
    ScriptedDevice device{{{kAck, response}}};
    device.attachTo(rig.serial);
    rig.state.ClearMode = 1;
    rig.terminal.setText("previous");
    OTP_Send(rig.link, "44", true);
    EXPECT_EQ(rig.state.sResponse, response);
    EXPECT_TRUE(rig.state.bResponseValid);
    // A search limited to position 0 is a starts-with test, so it also shows that the earlier text
    // was cleared. Here the checksum prints as <ETX>, since 0x34 ^ 0x34 ^ 0x03 = 0x03.
    EXPECT_EQ(rig.terminal.text().rfind("\r\nSent  --> <STX>44<ETX><ETX> (ACK rcvd)\r\n", 0), 0u);
    EXPECT_EQ(rig.serial.writes, (std::vector<std::string>{Frame("44"), kAck}));
}

TEST(DeviceTest, AFlagLeftSetEndsTheFirstWaitAsSilence) {
    LinkRig rig;
    rig.state.bResponseReady = true;
    const double start = rig.pump.now();
    OTP_Send(rig.link, "72", true);
    EXPECT_LT(rig.pump.now() - start, 0.1);
    EXPECT_TRUE(rig.state.bAckRcvd);
    EXPECT_EQ(rig.serial.writes.size(), 1u);
}

TEST(DeviceTest, AppendsTheEditedCommandButNeverMovesTheSelection) {
    LinkRig rig;
    rig.state.bCmdTableChanged = true;
    ScriptedDevice device{{{kAck, ""}}};
    device.attachTo(rig.serial);
    OTP_Send(rig.link, "72", true);
    EXPECT_EQ(rig.commandList.calls, std::vector<std::string>{"append"});
}

TEST(DeviceTest, SendCommandWithoutWaitingReportsTrue) {
    LinkRig rig;
    rig.state.bAckRcvd = true;
    rig.state.bResponseValid = true;
    EXPECT_TRUE(OTP_SendCommand(rig.link, kFrame72, false));
    EXPECT_FALSE(rig.state.bAckRcvd);
    EXPECT_FALSE(rig.state.bResponseValid);
    // When it waits, OTP_SendCommand reports silence as failure, whereas OTP_Send leaves bAckRcvd
    // true after the same silence.
    EXPECT_FALSE(OTP_SendCommand(rig.link, kFrame72, true)); // silent
}

} // namespace
} // namespace kestrova::testing
