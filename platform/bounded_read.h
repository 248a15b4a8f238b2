#pragma once

#include <cstdint>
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

} // namespace kestrova
