#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "store/run_values.h"

namespace kestrova {
namespace {

// Stations in different time zones write times that compare as text in time order, and
// the same script content gives the same hash wherever its file lies.
TEST(RunValues, AreWrittenAlikeOnEveryStation) {
    const QDateTime berlin(QDate(2024, 5, 1), QTime(12, 2, 3, 45), QTimeZone(7200));
    const QDateTime utc(QDate(2024, 5, 1), QTime(10, 2, 3, 46), QTimeZone::utc());
    EXPECT_EQ(utcTimestamp(berlin), "2024-05-01T10:02:03.045Z");
    EXPECT_EQ(utcTimestamp(utc), "2024-05-01T10:02:03.046Z");
    EXPECT_LT(utcTimestamp(berlin), utcTimestamp(utc));

    EXPECT_EQ(scriptSha256("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(scriptSha256(std::string_view("\x02"
                                            "44\x03\x00\xff",
                                            6))
                  .size(),
              64u);
}

} // namespace
} // namespace kestrova
