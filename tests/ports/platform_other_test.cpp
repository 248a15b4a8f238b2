/*
 * Exercises a device namespace whose open gives a null pointer, and a key state fed through press
 * and release calls. A query reports a key while it is held, or once more if it was pressed since
 * the last query, and uses that press up. The outcomes therefore depend on the order of feeding
 * and asking.
 */
#include <gtest/gtest.h>

#include "ports/device_namespace.h"
#include "ports/key_state.h"

namespace kestrova {
namespace {

TEST(DeviceNamespace, OpeningFailsWhereThereIsNoDeviceNamespace) {
    const auto devices = makeSystemDeviceNamespace();
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->open("\\\\.\\USB Reader"), nullptr);
    EXPECT_EQ(kDeviceOpenFailedText, "Unable to open the device");
    EXPECT_EQ(kDeviceNamespacePrefix, "\\\\.\\");
}

TEST(TrackedKeyState, HeldKeysAndTapsBetweenQueries) {
    TrackedKeyState keys;
    EXPECT_FALSE(keys.query(Key::Alt));

    keys.press(Key::Alt);
    EXPECT_TRUE(keys.query(Key::Alt));
    EXPECT_TRUE(keys.query(Key::Alt)); // still held
    EXPECT_FALSE(keys.query(Key::O));
    keys.release(Key::Alt);
    EXPECT_FALSE(keys.query(Key::Alt));

    // A tap that came and went between two queries counts once.
    keys.press(Key::Enter);
    keys.release(Key::Enter);
    EXPECT_TRUE(keys.query(Key::Enter));
    EXPECT_FALSE(keys.query(Key::Enter));

    keys.press(Key::O);
    keys.press(Key::Alt);
    keys.releaseAll();
    EXPECT_TRUE(keys.query(Key::O)); // the press since the last query still shows once
    EXPECT_FALSE(keys.query(Key::O));
    EXPECT_TRUE(keys.query(Key::Alt));
    EXPECT_FALSE(keys.query(Key::Alt));
}

TEST(TrackedKeyState, SystemKeyStateAsksTheFedState) {
    TrackedKeyState fed;
    const auto keys = makeSystemKeyState(fed);
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(keys->query(Key::O));
    // The press goes to `fed` after `keys` was built, so `keys` must look through to it instead of
    // keeping a snapshot.
    fed.press(Key::O);
    EXPECT_TRUE(keys->query(Key::O));
    fed.release(Key::O);
    EXPECT_FALSE(keys->query(Key::O));
}

} // namespace
} // namespace kestrova
