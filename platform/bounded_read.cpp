/*
 * Collects a file's bytes through a caller-supplied chunk reader and stops with a refusal on a
 * read error or once the cap is passed. Partial bytes are dropped on refusal.
 */
#include "platform/bounded_read.h"

#include <algorithm>

namespace kestrova {

std::string TooLargeReason(std::uint64_t maxBytes) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    // 2097152 gives "larger than 2 MiB", while 1500000 is no whole multiple and is given in bytes.
    if (maxBytes >= kMiB && maxBytes % kMiB == 0) {
        return "larger than " + std::to_string(maxBytes / kMiB) + " MiB";
    }
    return "larger than " + std::to_string(maxBytes) + " bytes";
}

BoundedRead RefusedRead(std::string reason) {
    BoundedRead result;
    result.status = BoundedRead::Status::Refused;
    result.reason = std::move(reason);
    return result;
}

BoundedRead
ReadChunksBounded(const std::function<std::optional<std::size_t>(char* into, std::size_t room,
                                                                 std::string& error)>& readChunk,
                  std::uint64_t maxBytes) {
    constexpr std::size_t kChunkBytes = 64 * 1024;
    BoundedRead result;
    result.status = BoundedRead::Status::Read;
    for (;;) {
        const std::size_t had = result.bytes.size();
        result.bytes.resize(had + kChunkBytes);
        std::string error;
        const std::optional<std::size_t> got =
            readChunk(result.bytes.data() + had, kChunkBytes, error);
        if (!got) {
            return RefusedRead(std::move(error));
        }
        // Trims the unused room; the min keeps an oversized count from growing the string past
        // what was offered.
        result.bytes.resize(had + std::min(*got, kChunkBytes));
        // A file of exactly maxBytes passes, as its next read returns 0.
        if (result.bytes.size() > maxBytes) {
            return RefusedRead(TooLargeReason(maxBytes));
        }
        if (*got == 0) {
            return result;
        }
    }
}

} // namespace kestrova
