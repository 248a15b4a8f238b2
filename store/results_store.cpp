#include "store/results_store.h"

#include "store/sql_results_store.h"
#include "store/store_target.h"

namespace kestrova {

StoreOpening openResultsStore(std::string_view target, StoreOptions options) {
    TargetParse parse = parseStoreTarget(target);
    if (!parse.target) {
        StoreOpening refused;
        refused.error = std::move(parse.error);
        return refused;
    }
    return SqlResultsStore::open(std::move(*parse.target), std::move(options));
}

std::string storeSummaryLine(const StoreSummary& summary) {
    std::string line = "results store " + summary.target + ": " + std::to_string(summary.stored) +
                       (summary.stored == 1 ? " row stored" : " rows stored");
    if (summary.notStored > 0) {
        line += ", " + std::to_string(summary.notStored) + " not stored";
    }
    return line;
}

} // namespace kestrova
