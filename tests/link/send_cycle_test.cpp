/*
 * Runs the send, read-card and wait functions of the link against fakes and compares the terminal
 * text, the bytes written and the window calls with expected values. A rig bundles the link with
 * its fake port, terminal, pump and window, and a scripted device attached to the port supplies
 * the replies. The flag bAckRcvd steers the repeats: if it is false at the start, an unanswered
 * framed command is sent three times. Time is read from the fake pump, so limits are checked on
 * its clock.
 */
#include <gtest/gtest.h>

#include "device_scripts.h"
#include "framing/display.h"
#include "link/send_cycle.h"

namespace kestrova::testing {
namespace {

const std::string kFrame44 = Frame("44");
// The second <ETX> is the check byte: 0x34 xor 0x34 xor 0x03 gives 0x03, the same value as ETX.
const std::string kEcho44 = "Sent  --> <STX>44<ETX><ETX>";
const std::string kResponse44 = Frame("44V1.02");
const std::string kBanner = "\r\n*********************************\r\n*** FAILED - Too many "
                            "retries ***\r\n*********************************\r\n";

// The table tests below build a new rig for each row instead of using this one, so no flag or text
// carries over between rows.
class SendCycle : public ::testing::Test {
protected:
    LinkRig rig;
    ScriptedDevice device;
    void SetUp() override { device.attachTo(rig.serial); }
};

TEST_F(SendCycle, WhatTheOperatorSeesForEachKindOfDevice) {
    struct Case {
        const char* name;
        std::vector<ScriptedDevice::Reply> replies;
        // Goes into bAckRcvd before the send. With a silent device, true gives one frame and no
        // message, while false gives three frames and the banner.
        bool ackSinceStart;
        std::string terminal;
        std::vector<std::string> writes;
    };
    const std::string rcvd = "Rcvd <--  " + FormatForDisplay(kResponse44, 0) + " (ACK sent)\r\n" +
                             "Decoded response -> Firmware/Revision: V1.02\r\n";
    const Case cases[] = {
        {"acknowledges and answers",
         {{kAck, kResponse44}},
         true,
         "\r\n" + kEcho44 + " (ACK rcvd)\r\n" + rcvd,
         {kFrame44, kAck}},
        {"refuses", {{kNak, ""}}, true, "\r\n" + kEcho44 + " (Rcvd NAK)\r\n", {kFrame44}},
        {"silent", {}, true, "\r\n" + kEcho44, {kFrame44}},
        {"no ACK since start",
         {},
         false,
         "\r\n" + kEcho44 + kEcho44 + kEcho44 + kBanner,
         {kFrame44, kFrame44, kFrame44}},
    };
    for (const Case& c : cases) {
        LinkRig fresh;
        ScriptedDevice scripted{c.replies};
        scripted.attachTo(fresh.serial);
        fresh.state.bAckRcvd = c.ackSinceStart;
        SendUserCommand(fresh.link, 0, "44");
        // The replies are handled while the pump runs, so the text is compared after two seconds
        // of pump time.
        fresh.runFor(2.0);
        EXPECT_EQ(fresh.terminal.text(), c.terminal) << c.name;
        EXPECT_EQ(fresh.serial.writes, c.writes) << c.name;
        EXPECT_TRUE(fresh.prompts.shown.empty()) << c.name;
        // The send cycle never counts down: it does not wait.
        EXPECT_TRUE(fresh.window.panel2.empty()) << c.name;
    }
}

TEST_F(SendCycle, ClearModeEmptiesPaneAndResponseInsteadOfNewLine) {
    rig.state.bAckRcvd = true;
    rig.terminal.setText("old");
    rig.state.sResponse = "old response";
    // With ClearMode set, the echo starts the pane without the leading line break that the other
    // tests expect, and the old response is dropped as well.
    rig.state.ClearMode = 1;
    SendUserCommand(rig.link, 0, "44");
    EXPECT_EQ(rig.terminal.text(), kEcho44);
    EXPECT_EQ(rig.state.sResponse, "");
}

TEST_F(SendCycle, UdvModeSendsTheTextWithOneLineFeedAndNeverRepeats) {
    rig.state.bUdvMode = true;
    // The flag starts false, which would make a framed command repeat. Here there is one write,
    // and the flag is true afterwards although no device answered.
    rig.state.bAckRcvd = false;
    rig.state.HeaderMode = 0;
    // The doubled backslash puts the four characters \x1C into the text. They are sent as typed,
    // not turned into one byte; just the line feed is added.
    SendUserCommand(rig.link, 0, "30\\x1C12");
    EXPECT_EQ(rig.serial.writes, std::vector<std::string>{"30\\x1C12\n"});
    EXPECT_EQ(rig.terminal.text(), "\r\nUDV Sent  --> 30\\x1C12<LF>");
    EXPECT_TRUE(rig.state.bAckRcvd);

    rig.state.ViewMode = 1;
    SendUserCommand(rig.link, 0, "/ver");
    // The pane still holds the line of the first send, so this looks for the new line inside the
    // text. View mode 1 shows the line feed as <0x0A> and leaves the letters readable.
    EXPECT_NE(rig.terminal.text().find("UDV Sent  --> /ver<0x0A>"), std::string::npos);
}

TEST_F(SendCycle, EchoFollowsTheDisplayMode) {
    rig.state.bAckRcvd = true;
    // Mode 2 shows printable bytes in hex too, so the digit 4 appears as <0x34>.
    rig.state.ViewMode = 2;
    SendUserCommand(rig.link, 0, "44");
    EXPECT_EQ(rig.terminal.text(), "\r\nSent  --> <0x02><0x34><0x34><0x03><0x03>");
}

TEST_F(SendCycle, CommandListStepsFollowTheFlagAndSelectNext) {
    struct Case {
        bool tableChanged;
        std::int16_t selectNext;
        std::vector<std::string> calls;
    };
    // A changed table adds "append", a positive selectNext adds "next", and "status" comes last in
    // each row. The value is no step count: 5 gives one "next", just as 1 does, and -1 gives none.
    const Case cases[] = {
        {false, 0, {"status"}},         {true, 0, {"append", "status"}},
        {false, 1, {"next", "status"}}, {true, 5, {"append", "next", "status"}},
        {false, -1, {"status"}},
    };
    for (const Case& c : cases) {
        LinkRig fresh;
        fresh.state.bAckRcvd = true;
        fresh.state.bCmdTableChanged = c.tableChanged;
        SendUserCommand(fresh.link, c.selectNext, "44");
        EXPECT_EQ(fresh.commandList.calls, c.calls);
    }
    // Without the window's list hooks the send still completes.
    LinkRig bare;
    bare.link.commandList = nullptr;
    bare.state.bAckRcvd = true;
    bare.state.bCmdTableChanged = true;
    SendUserCommand(bare.link, 1, "44");
    EXPECT_EQ(bare.serial.writes.size(), 1u);
}

TEST_F(SendCycle, ReadCardSwitchesToStxEtxOutsideUdvMode) {
    rig.state.bAckRcvd = true;
    // The header mode must change before the frame is built, since the expected bytes are an
    // STX/ETX frame. In UDV mode the header stays at 2 and the command goes out as a text line.
    rig.state.HeaderMode = 1;
    SendReadCardCommand(rig.link);
    EXPECT_EQ(rig.state.HeaderMode, 0);
    EXPECT_EQ(rig.window.headerCaptions, 1);
    EXPECT_EQ(rig.serial.writes, std::vector<std::string>{Frame("80Swipe the card")});

    LinkRig udv;
    udv.state.bUdvMode = true;
    udv.state.HeaderMode = 2;
    SendReadCardCommand(udv.link);
    EXPECT_EQ(udv.state.HeaderMode, 2);
    EXPECT_EQ(udv.window.headerCaptions, 0);
    EXPECT_EQ(udv.serial.writes, std::vector<std::string>{"/read card Swipe the card\n"});
}

TEST_F(SendCycle, SendThisDataWaitsForTheTransmitBufferAndSkipsAClosedPort) {
    // A write now stays in the transmit buffer for some pump passes. "A" finds the buffer empty
    // and shows no message; "B" has to wait, and the empty string at the end clears the panel
    // again.
    rig.serial.passesPerWrite = 3;
    SendThisData(rig.link, "A");
    EXPECT_TRUE(rig.window.panel2.empty());
    SendThisData(rig.link, "B");
    EXPECT_EQ(rig.window.panel2, (std::vector<std::string>{"Wait for xmit", ""}));
    EXPECT_EQ(rig.serial.writes, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(rig.serial.options.size(), 2u);
    EXPECT_EQ(rig.serial.options[0], (std::pair<std::string, int>{kPerWriteOption, 200}));

    rig.serial.setPortOpen(false);
    rig.state.bAckRcvd = true;
    SendUserCommand(rig.link, 0, "44");
    EXPECT_EQ(rig.serial.writes.size(), 2u);
    EXPECT_NE(rig.terminal.text().find(kEcho44), std::string::npos); // echo still shown
}

TEST_F(SendCycle, WaitCountsDownThreeSecondsOnAMonotonicClock) {
    rig.state.sResponse = "earlier";
    // No device reply comes, so the whole countdown runs and the response already stored is
    // returned unchanged.
    const double start = rig.pump.now();
    EXPECT_EQ(WaitForAResponse(rig.link), "earlier");
    EXPECT_GE(rig.pump.now() - start, 3.0);
    EXPECT_LT(rig.pump.now() - start, 3.1);
    EXPECT_EQ(rig.window.panel2, (std::vector<std::string>{"2", "1", "0", ""}));
}

TEST_F(SendCycle, WaitEndsAtOnceOnAFlagLeftSetAndClearsIt) {
    rig.state.bResponseReady = true;
    rig.state.sResponse = "old";
    // One pump pass still runs before the flag ends the wait. The flag must be cleared, or the
    // next wait would end early as well.
    const int passes = rig.pump.passes;
    EXPECT_EQ(WaitForAResponse(rig.link), "old");
    EXPECT_EQ(rig.pump.passes, passes + 1);
    EXPECT_FALSE(rig.state.bResponseReady);
}

TEST_F(SendCycle, WaitEndsWhenTheHandlerReportsAndReturnsTheResponse) {
    device.replies = {{kAck, kResponse44}};
    rig.state.bAckRcvd = true;
    SendCommand(rig.link, kFrame44, false);
    const double start = rig.pump.now();
    // The ACK's receive pass takes the response too, so the wait returns it.
    EXPECT_EQ(WaitForAResponse(rig.link), kResponse44);
    // Well below the three seconds of a full countdown, so it was the reply that ended the wait.
    EXPECT_LT(rig.pump.now() - start, 1.5);
}

} // namespace
} // namespace kestrova::testing
