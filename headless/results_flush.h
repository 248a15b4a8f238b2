#pragma once

#include "headless/headless_options.h"

// kestrova-tester --results-flush TARGET: the rows an earlier run left in the spool for
// TARGET are forwarded, nothing is run.
namespace kestrova {

class StopSignals;

// Opens TARGET, forwards its spool, waits at most options.resultsWaitSeconds (a stop request
// ends the wait) and says what it did on standard error. 0 when the spool is empty
// afterwards, kRunUnusable when rows are left (or TARGET cannot be opened).
int FlushResults(const HeadlessOptions& options, StopSignals& stopSignals);

} // namespace kestrova
