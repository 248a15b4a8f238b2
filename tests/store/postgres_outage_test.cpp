// A PostgreSQL server stopped for half a minute in the middle of a long run.
#include <gtest/gtest.h>

#include <chrono>

#include "outage_run.h"
#include "store_test_database.h"

namespace kestrova::test {
namespace {

// The server is stopped (an operator's fast stop: sessions cut off) and started again 30 s
// later while the run goes on.
TEST(PostgresOutage, AServerAwayHalfAMinuteMidRunLosesNoRow) {
    TestDatabase db(Backend::Postgres);
    if (!db.skipReason().empty()) {
        GTEST_SKIP() << db.skipReason();
    }
    runThroughOutage(
        db,
        [&] {
            db.reconnect();
            ASSERT_TRUE(db.cluster()->stop());
        },
        [&] { ASSERT_TRUE(db.cluster()->start()) << db.cluster()->log(); },
        std::chrono::seconds(30));
}

} // namespace
} // namespace kestrova::test
