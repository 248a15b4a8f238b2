#pragma once

#include <string>
#include <variant>

#include "store/run_row.h"

// The rows the store's callers hand in, as they wait for the writer thread (or lie in the
// spool): one per call. Each names its run by the run's own id and carries all it needs, so
// writing it twice changes nothing and a later program can write it without the one that
// made it.
namespace kestrova {

struct RunStartRow {
    RunRow row; // row.runUid set
};

struct IdentityRow {
    std::string runUid;
    std::string name;
    std::string value;
    std::string identityText; // the run's identity with this value, as the run row shows it
};

struct StepDoneRow {
    std::string runUid;
    int seq = 0; // 1, 2, 3 ... within the run
    StepRow step;
};

struct RunEndRow {
    RunRow row; // row.runUid set; identity holds every value captured
};

using StoreRow = std::variant<RunStartRow, IdentityRow, StepDoneRow, RunEndRow>;

} // namespace kestrova
