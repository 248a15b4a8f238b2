// Systems without an arrival watch in this build: the serial component's own times stand.
#include "link/arrival_watch.h"

namespace kestrova {

ArrivalWatch::~ArrivalWatch() = default;

void ArrivalWatch::start(NativeSerialHandle) {}

void ArrivalWatch::stop() {}

std::optional<ArrivalWatch::Clock::time_point> ArrivalWatch::take() {
    return std::nullopt;
}

void ArrivalWatch::run(NativeSerialHandle) {}

} // namespace kestrova
