/*
 * Drives a routed component over two fake backends and checks that the chosen one gets the traffic
 * and that its events alone come up. The settings are given before the port number, so the test
 * also shows that they reach a backend chosen later.
 */
#include <gtest/gtest.h>

#include "link/routed_serial_component.h"
#include "link_fakes.h"

namespace kestrova::testing {
namespace {

TEST(RoutedSerial, MappedNumbersReachTheSimulatedBackendOnly) {
    ScriptedPump pump;
    FakeSerial real(pump);
    FakeSerial simulated(pump);
    // Both start closed, so the open and the close seen below come from the routed component.
    real.setPortOpen(false);
    simulated.setPortOpen(false);
    // Port 7 is mapped to the simulated backend; 3 is not, so it goes to the real one.
    RoutedSerialComponent routed(real, simulated, {7});
    std::vector<int> events;
    routed.setCommHandler([&] { events.push_back(routed.commEvent()); });

    routed.setSettings("19200,n,8,1");
    routed.setCommPort(7);
    EXPECT_EQ(&routed.active(), &simulated);
    routed.setPortOpen(true);
    routed.output("to sim");
    EXPECT_EQ(simulated.writes, std::vector<std::string>{"to sim"});
    EXPECT_TRUE(real.writes.empty());
    EXPECT_EQ(simulated.settings(), "19200,n,8,1");

    real.raise(kCommEvCts); // the idle backend stays quiet
    simulated.raise(kCommEvDsr);
    EXPECT_EQ(events, std::vector<int>{kCommEvDsr});

    // Moving to a real number closes the simulated port first.
    routed.setCommPort(3);
    EXPECT_FALSE(simulated.portOpen());
    EXPECT_EQ(&routed.active(), &real);
    EXPECT_EQ(real.commPort(), 3);
    EXPECT_EQ(routed.commPort(), 3);
    EXPECT_FALSE(routed.portOpen());
}

} // namespace
} // namespace kestrova::testing
