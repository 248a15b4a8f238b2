// The read path on a PostgreSQL server the test starts.
#include <gtest/gtest.h>

#include "shift_store_cases.h"

namespace kestrova::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Postgres, ShiftStore, ::testing::Values(Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

} // namespace
} // namespace kestrova::test
