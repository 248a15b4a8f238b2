// Sends from the window through the link to the simulated PIN-pad and back.
#include "window_fixture.h"

#include <QPushButton>
#include <QToolButton>

namespace kestrova::testing {
namespace {

// Drives the send buttons and handlers against a simulated PIN-pad and reads the outcome from the
// terminal pane's text, the control states and the pad's own counters. The fixture opens the port
// before each test, and ClearMode 1 makes a new send start on an empty pane, so the tests can
// compare the log from its first character. Each exchange test sets bAckRcvd before it sends.
class Send : public WindowTest {
protected:
    Send() {
        device_.setCommPort(1);
        // EXPECT, because a GoogleTest ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(device_.setPortOpen(true));
        device_.setRThreshold(1);
        state().ClearMode = 1;
    }
};

TEST_F(Send, FirmwareRequestIsEchoedAcknowledgedAnsweredAndDecoded) {
    state().bAckRcvd = true; // as the device test leaves it after the port opening
    window().appendEntry("44");
    window().selectEntry(0);
    window().controls().btnSend->click();
    // The second ETX is the check byte: the XOR of everything after STX, 34 ^ 34 ^ 03 = 03, which
    // prints as ETX.
    const std::string echo = "Sent  --> <STX>44<ETX><ETX>";
    EXPECT_EQ(window().terminal().text(), echo); // the pane was cleared first
    ASSERT_TRUE(waitFor("Decoded response -> "));
    const std::string log = window().terminal().text();
    // rfind with position 0 tests for a prefix: the acknowledgement must be added to the echo's
    // own line.
    EXPECT_EQ(log.rfind(echo + " (ACK rcvd)\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("Rcvd <--  <STX>44KT-PP 01.02.03<ETX>"), std::string::npos) << log;
    EXPECT_NE(log.find(" (ACK sent)\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Firmware/Revision: "), std::string::npos) << log;
    // First and last occurrence differ, so the revision appears at least twice: in the raw frame
    // and in the decoded line.
    EXPECT_NE(log.find("KT-PP 01.02.03"), log.rfind("KT-PP 01.02.03")) << log;
    EXPECT_EQ(device_.model().receivedFrames().size(), 1u);
    EXPECT_EQ(device_.model().hostAcks(), 1);
    EXPECT_TRUE(state().bResponseValid);
    window().terminal().flush();
    EXPECT_TRUE(window().terminal().widget()->textCursor().atEnd());
}

TEST_F(Send, WithoutAnAckTheFrameGoesThreeTimesAndTheBannerFollows) {
    state().bAckRcvd = false;
    device_.model().faults().silent = true;
    box()->setEditText(QStringLiteral("44"));
    window().btnSend_Click();
    // Read without waiting: the click handler has to finish its retries before it returns. The
    // three echoes stand together, so a retry does not clear the pane.
    const std::string log = window().terminal().text();
    const std::string echo = "Sent  --> <STX>44<ETX><ETX>";
    EXPECT_EQ(log.rfind(echo + echo + echo +
                            "\r\n*********************************\r\n"
                            "*** FAILED - Too many retries ***\r\n",
                        0),
              0u)
        << log;
}

TEST_F(Send, SendAndSelectNextMovesOnAndReadCardSwitchesToStxEtx) {
    state().bAckRcvd = true;
    window().appendEntry("72");
    window().appendEntry("02 1");
    window().selectEntry(0);
    window().controls().btnSendNext->click();
    EXPECT_EQ(window().selectedIndex(), 1);
    EXPECT_EQ(state().HeaderMode, 1); // the next entry's lookup sets SI/SO
    EXPECT_EQ(window().toolbarButton("KEY_HDR")->text().toStdString(), "SI/SO");
    EXPECT_EQ(label(window().controls().lblLineNumber), "line 2");
    EXPECT_TRUE(window().controls().btnSendNext->isHidden()); // now on the last entry

    window().btnSendNext_Click(); // on the last entry: sent, selection stays
    EXPECT_EQ(window().selectedIndex(), 1);
    // The frame uses SI and SO because selecting this entry had already changed the header mode.
    EXPECT_NE(window().terminal().text().find("Sent  --> <SI>02 1<SO>"), std::string::npos);

    window().controls().btnReadCommand->click();
    EXPECT_EQ(state().HeaderMode, 0);
    EXPECT_EQ(window().toolbarButton("KEY_HDR")->text().toStdString(), "STX/ETX");
    // The card prompt is at the very start, so the previous command's echo has been cleared.
    EXPECT_EQ(window().terminal().text().rfind("Sent  --> <STX>80Swipe the card<ETX>", 0), 0u);
}

TEST_F(Send, StatusPanelTwoShowsTheLinksText) {
    window().setStatusPanel2("Wait for xmit");
    EXPECT_EQ(window().controls().panels[1]->text().toStdString(), "Wait for xmit");
}

} // namespace
} // namespace kestrova::testing
