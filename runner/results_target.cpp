#include "runner/results_target.h"

namespace kestrova {

// The store itself is built in its own room; until it is linked here a target is refused
// before anything is sent, rather than results being dropped.
std::unique_ptr<ResultsSink> OpenResultsSink(const std::string& target, std::string& error) {
    error = "cannot keep results in " + target + ": this build has no results store";
    return nullptr;
}

} // namespace kestrova
