#pragma once

// A PostgreSQL server of the test's own whose "line" database holds a generated shift: 400
// units over 10 days, as the report's tests on files have them.
#if defined(__linux__)

#include <string>

#include "postgres_cluster.h"
#include "shift_store_generator.h"

namespace kestrova::test {

struct PostgresShiftStore {
    PostgresShiftStore() {
        if (!cluster.skipReason().empty()) {
            return;
        }
        if (!cluster.createDatabase("line")) {
            problem = "cannot make the database: " + cluster.log();
            return;
        }
        target = cluster.url("line");
        plan.units = 400;
        plan.days = 10;
        plan.stepsPerRun = 6;
        problem = writeShiftStore(*parseStoreTarget(target).target, plan, truth);
    }

    PostgresCluster cluster;
    std::string target; // postgresql://postgres@127.0.0.1:PORT/line
    ShiftPlan plan;
    ShiftTruth truth;
    std::string problem; // empty once the store is written
};

} // namespace kestrova::test

#endif
