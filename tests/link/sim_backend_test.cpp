// The send cycle and the device test against the simulated PIN-pad, in virtual time.
#ifdef KT_HAVE_SIM

#include <gtest/gtest.h>

#include "device_scripts.h"
#include "link/device_test.h"
#include "link/send_cycle.h"
#include "qt_test_support.h"
#include "sim/sim_serial_component.h"

namespace kestrova::testing {
namespace {

const std::string kBanner = "\r\n*********************************\r\n*** FAILED - Too many "
                            "retries ***\r\n*********************************\r\n";

// Joins the simulated port to the scripted pump: the simulator reads its time from the pump, and
// the pump polls the simulator as one of its sources. The simulator therefore moves on when the
// pump is run, as runFor does.
struct SimRig {
    SimRig() : sim(PinPadSettings{}, [this] { return pump.now(); }) {
        TestApp();
        pump.addSource([this] { sim.pollEvents(); });
        sim.setCommPort(1);
        sim.setPortOpen(true);
        sim.setRThreshold(1);
        AttachReceiveHandler(link);
    }
    void runFor(double seconds) {
        const double end = pump.now() + seconds;
        while (pump.now() < end) {
            pump.processEvents();
            pump.sleepMs(10);
        }
    }

    // Members are built in this order. The pump comes before the simulator, whose clock lambda
    // reads it, and link comes last because it is built from the members above it. The final
    // nullptr means that there are no command list hooks.
    WindowState state;
    ScriptedPump pump;
    SimSerialComponent sim;
    StringTerminal terminal;
    RecordingPrompts prompts;
    RecordingWindow window;
    LinkContext link{state, sim, terminal, pump, prompts, window, nullptr};
};

// The start of the text is compared for all rows, and the end just where a response is expected,
// because the version text comes from the simulator's settings. The count 1000 is far above the
// number of sends, so the device refuses throughout.
TEST(LinkAgainstSimulator, SendCycleTable) {
    const std::string echo = "Sent  --> <STX>44<ETX><ETX>";
    struct Case {
        const char* name;
        int nak;
        bool silent;
        bool ackSinceStart;
        std::string startsWith;
        std::size_t framesAtDevice;
        int hostAcks;
    };
    const Case cases[] = {
        {"acknowledges", 0, false, true, "\r\n" + echo + " (ACK rcvd)\r\nRcvd <--  <STX>44", 1, 1},
        {"refuses", 1000, false, true, "\r\n" + echo + " (Rcvd NAK)\r\n", 1, 0},
        {"silent", 0, true, true, "\r\n" + echo, 1, 0},
        {"no ACK since start", 0, true, false, "\r\n" + echo + echo + echo + kBanner, 3, 0},
    };
    for (const Case& c : cases) {
        SimRig rig;
        rig.sim.model().faults().nakNext = c.nak;
        rig.sim.model().faults().silent = c.silent;
        rig.state.bAckRcvd = c.ackSinceStart;
        SendUserCommand(rig.link, 0, "44");
        rig.runFor(2.0);
        const std::string text = rig.terminal.text();
        // Searching backwards from position 0 can match at the start alone, so this is a "starts
        // with" check.
        EXPECT_EQ(text.rfind(c.startsWith, 0), 0u) << c.name << ": " << text;
        EXPECT_EQ(rig.sim.model().receivedFrames().size(), c.framesAtDevice) << c.name;
        EXPECT_EQ(rig.sim.model().hostAcks(), c.hostAcks) << c.name;
        EXPECT_EQ(rig.sim.model().hostNaks(), 0) << c.name;
        if (c.hostAcks == 1) {
            const std::string decoded = "\r\nDecoded response -> Firmware/Revision: " +
                                        rig.sim.model().settings().versionText + "\r\n";
            EXPECT_EQ(text.substr(text.size() - decoded.size()), decoded) << text;
        }
        if (c.silent || c.nak > 0) {
            EXPECT_EQ(text.find("Rcvd <--"), std::string::npos) << c.name;
        }
    }
}

TEST(LinkAgainstSimulator, DeviceTestTable) {
    // The <ACK> in this line is the check byte of the frame, not an answer: 0x37 xor 0x32 xor 0x03
    // gives 0x06, the code of ACK. The answer is the part in round brackets that follows.
    const std::string line = "\r\nSent  --> <STX>72<ETX><ACK>";
    struct Case {
        const char* name;
        int nak;
        bool silent;
        std::string terminal;
        std::size_t frames;
    };
    // A NAK leads to a repeat, up to three frames in all, while silence leads to none. With two
    // refusals the third frame is accepted, so there is no banner; with 1000 all three are refused
    // and the banner follows.
    const Case cases[] = {
        {"acknowledges", 0, false, line + " (ACK rcvd)\r\n", 1},
        {"silent", 0, true, line + "\r\n", 1},
        {"refuses twice then acknowledges", 2, false,
         line + " (Rcvd NAK)\r\n" + line + " (Rcvd NAK)\r\n" + line + " (ACK rcvd)\r\n", 3},
        {"refuses always", 1000, false,
         line + " (Rcvd NAK)\r\n" + line + " (Rcvd NAK)\r\n" + line + " (Rcvd NAK)\r\n" + kBanner,
         3},
    };
    for (const Case& c : cases) {
        SimRig rig;
        rig.sim.model().faults().nakNext = c.nak;
        rig.sim.model().faults().silent = c.silent;
        OTP_Send(rig.link, "72", true);
        // The device answers 72 with a response too; only the lines up to the end of the
        // exchange are the exchange's own.
        EXPECT_EQ(rig.terminal.text().substr(0, c.terminal.size()), c.terminal) << c.name;
        EXPECT_EQ(rig.sim.model().receivedFrames().size(), c.frames) << c.name;
    }
}

TEST(LinkAgainstSimulator, ProbeWith44LeavesAResponseThatPassesTheOpenersCheck) {
    SimRig rig;
    OTP_Send(rig.link, "72", true);
    OTP_Send(rig.link, "44", true);
    // The second exchange must have replaced what the answer to 72 left here, so the text is
    // searched for STX followed by 44.
    const std::string& response = rig.state.sResponse;
    EXPECT_NE(response.find(std::string(1, STX) + "44"), std::string::npos) << response;
    EXPECT_GE(response.size(), 16u);
    EXPECT_TRUE(rig.state.bResponseValid);
}

TEST(LinkAgainstSimulator, DockChangesAreReportedAsLineEvents) {
    SimRig rig;
    // Undocking drops CTS and DSR together. The pump's polling reports them as two events, CTS
    // first.
    rig.sim.setDocked(false);
    rig.runFor(0.5);
    EXPECT_EQ(rig.terminal.text(), "\r\nEvent_Cts -> False Cable disconnected\r\n"
                                   "\r\nEvent_Dsr -> False (Cable disconnected)\r\n");
}

} // namespace
} // namespace kestrova::testing

#endif // KT_HAVE_SIM
