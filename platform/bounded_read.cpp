#include "platform/bounded_read.h"

namespace kestrova {

std::string TooLargeReason(std::uint64_t maxBytes) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    if (maxBytes >= kMiB && maxBytes % kMiB == 0) {
        return "larger than " + std::to_string(maxBytes / kMiB) + " MiB";
    }
    return "larger than " + std::to_string(maxBytes) + " bytes";
}

} // namespace kestrova
