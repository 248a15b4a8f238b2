#pragma once

#include <gtest/gtest.h>

#include "store_test_database.h"

// The read path against a store the generator wrote, on either database.
namespace kestrova::test {

class ShiftStore : public ::testing::TestWithParam<Backend> {};

} // namespace kestrova::test
