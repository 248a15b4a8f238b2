#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Bytes added to the end of a file and proven on disk before the call returns: a log that
// must survive a killed program or a power cut up to its last added record. A write that
// fails part way (a full disk) cuts the file back to its size before the call, so a reader
// never meets half a record. The file is made when missing (its folder synced then, so the
// new name survives too). Paths are UTF-8.
namespace kestrova {

// Nothing on success; otherwise error names the file and the system's reason.
bool AppendSynced(const std::string& path, std::string_view bytes, std::string& error);

// Cuts the file to `size` bytes and syncs it (a record found half written).
bool TruncateSynced(const std::string& path, std::uint64_t size, std::string& error);

} // namespace kestrova
