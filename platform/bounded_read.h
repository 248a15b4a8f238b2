#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Reading a whole file that comes from outside the program (a settings file, a command set, a
// script) without trusting it: a folder, a device, a pipe or a socket is refused before it is
// opened (a pipe would block, a device such as /dev/zero never ends), a file beyond the cap is
// refused rather than read into memory, and a read error ends in a reason, never in an
// exception. Paths are UTF-8.
namespace kestrova {

struct BoundedRead {
    enum class Status : unsigned char { Read, Missing, Refused };
    Status status = Status::Missing;
    std::string bytes;  // Read: the whole file
    std::string reason; // Refused: the system's words, or what the cap says
};

BoundedRead ReadFileBounded(const std::string& path, std::uint64_t maxBytes);

// The reason given for a file beyond the cap: "larger than 1 MiB".
std::string TooLargeReason(std::uint64_t maxBytes);

// For the operating system's side of ReadFileBounded.
BoundedRead RefusedRead(std::string reason);

// Reads an opened file in chunks to its end: `readChunk(into, room, error)` gives the bytes it
// put into `into` (0 at the end) or nothing with the system's words in `error`. Refused on a
// read error or once more than maxBytes came; the size the system tells is only a hint
// (files under /proc say 0, and a file can grow meanwhile).
BoundedRead
ReadChunksBounded(const std::function<std::optional<std::size_t>(char* into, std::size_t room,
                                                                 std::string& error)>& readChunk,
                  std::uint64_t maxBytes);

} // namespace kestrova
