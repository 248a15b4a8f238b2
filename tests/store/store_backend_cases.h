#pragma once

// The cases every backend must pass (store_backend_cases.cpp), run by each test program on
// its own backend:  INSTANTIATE_TEST_SUITE_P(Sqlite, StoreBackend, Values(Backend::Sqlite)).
#include <gtest/gtest.h>

#include <memory>

#include "store/results_store.h"
#include "store_test_database.h"

namespace kestrova::test {

class StoreBackend : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    std::unique_ptr<ResultsStore> openStore(StoreOptions options = {});

    std::unique_ptr<TestDatabase> database_;
};

} // namespace kestrova::test
