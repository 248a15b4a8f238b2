#pragma once

#include <string>
#include <variant>

#include "store/run_row.h"

// The rows the store's callers hand in, as they wait for the writer thread: one per call.
namespace kestrova {

struct RunStartRow {
    RunId run = 0;
    RunRow row;
};

struct IdentityRow {
    RunId run = 0;
    std::string name;
    std::string value;
};

struct StepDoneRow {
    RunId run = 0;
    StepRow step;
};

struct RunEndRow {
    RunId run = 0;
    RunRow row;
};

using StoreRow = std::variant<RunStartRow, IdentityRow, StepDoneRow, RunEndRow>;

} // namespace kestrova
