/*
 * Opens a store from the text of its target and puts the store's figures into lines for people.
 * Opening goes in two stages, parseStoreTarget and then SqlResultsStore::open, and a target the
 * parser refuses never reaches the second. The two text functions read only the struct they are
 * given and share no state.
 */
#include "store/results_store.h"

#include "store/sql_results_store.h"
#include "store/store_target.h"

namespace kestrova {

StoreOpening openResultsStore(std::string_view target, StoreOptions options) {
    TargetParse parse = parseStoreTarget(target);
    if (!parse.target) {
        StoreOpening refused;
        // The store pointer stays null, which is how the caller tells a refusal.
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
    if (summary.spooled > 0) {
        line += ", " + std::to_string(summary.spooled) +
                (summary.spooled == 1 ? " row" : " rows") + " waiting in the spool " +
                summary.spoolFolder + " (sent by the next program with this target, or by "
                "--results-flush)";
    }
    return line;
}

std::string storeStateText(const StoreState& state) {
    std::string text;
    if (!state.waiting) {
        text = "stored";
    } else {
        // "2024-05-01T10:02:03.123Z": the time of day is what an operator reads.
        const std::string time =
            state.since.size() >= 19 ? state.since.substr(11, 8) : state.since;
        // The size check above keeps substr from throwing on an empty since.
        text = "waiting since " + time + ": " + std::to_string(state.spooled) +
               (state.spooled == 1 ? " row" : " rows") + " in the spool";
        if (!state.lastError.empty()) {
            text += " (" + state.lastError + ")";
        }
    }
    // Held and lost rows are told outside the waiting branch, so a store that reads "stored" again
    // still shows them.
    if (state.held > 0) {
        text += ", " + std::to_string(state.held) + (state.held == 1 ? " row" : " rows") +
                " in memory only (the spool cannot keep them)";
    }
    if (state.notStored > 0) {
        text += ", " + std::to_string(state.notStored) + " not stored";
    }
    if (state.nearlyFull) {
        text += "; the spool is nearly full: no new unit until it drains";
    }
    return text;
}

} // namespace kestrova
