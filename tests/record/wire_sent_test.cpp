// The wire trace's TX lines are the bytes that left for the device, not the bytes queued: a
// device that stops reading leaves the rest untraced as sent, and the trace says how many
// never went.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/device_record.h"
#include "record/wire_trace.h"

namespace kestrova {
namespace {

struct TracedBytes {
    std::string tx;
    std::vector<std::string> events; // other words, with their text
};

TracedBytes traced(const std::string& trace) {
    TracedBytes out;
    std::size_t at = 0;
    while (at < trace.size()) {
        const std::size_t end = trace.find("\r\n", at);
        const std::string line = trace.substr(at, end - at);
        at = end == std::string::npos ? trace.size() : end + 2;
        const std::optional<WireLine> parsed = ParseWireLine(line);
        if (!parsed) {
            continue;
        }
        if (parsed->word == "TX") {
            out.tx += parsed->bytes;
        } else if (parsed->word != "RX") {
            out.events.push_back(parsed->word + " " + parsed->bytes);
        }
    }
    return out;
}

TEST(WireSent, OnlyTheBytesThatLeftAreTracedAsSentAndTheRestIsSaidOnce) {
    DeviceRecord record({"COM4", "COM4", "/dev/ttyUSB0"}, true);
    int pending = 0; // what the port still holds
    record.setPendingWrites([&pending] { return pending; });
    record.stepStarted();

    const std::string frame(100, 'A');
    pending = 100; // written, nothing gone yet
    record.bytesWritten(frame);
    EXPECT_EQ(traced(record.stepTrace()).tx, "");
    pending = 60; // 40 went out before the device answered
    record.bytesRead("\x06");
    EXPECT_EQ(traced(record.stepTrace()).tx, frame.substr(0, 40));
    pending = 55;
    record.settleWrites();
    EXPECT_EQ(traced(record.stepTrace()).tx, frame.substr(0, 45));

    // The port closes with 55 bytes the device never took.
    record.writesDiscarded();
    const TracedBytes end = traced(record.stepTrace());
    EXPECT_EQ(end.tx, frame.substr(0, 45));
    ASSERT_EQ(end.events.size(), 1u);
    EXPECT_EQ(end.events[0], "UNSENT 55 bytes written were never taken by the device");
    record.writesDiscarded(); // said once
    EXPECT_EQ(traced(record.stepTrace()).events.size(), 1u);
}

TEST(WireSent, APortThatCannotTellWhatIsLeftTracesEveryByteAsItIsWritten) {
    DeviceRecord record({"sim", "COM1", "simulator"}, true);
    record.stepStarted();
    record.bytesWritten("\x02" "44\x03");
    EXPECT_EQ(traced(record.stepTrace()).tx, "\x02" "44\x03");
}

} // namespace
} // namespace kestrova
