#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The command-set file: plain 8-bit text, one command per line, CR LF after each line.
// Bytes are kept exactly as they are in the file; no code page is applied, so a set read
// and written back is byte-for-byte the same apart from line ends and blank lines.
namespace kestrova {

// A list takes at most this many entries from a file: the size of the look-ahead table.
inline constexpr std::size_t kMaxCommandSetEntries = 1001;

struct ParsedCommandSet {
    // The first kMaxCommandSetEntries non-empty lines, in file order.
    std::vector<std::string> entries;
    // Non-empty lines after those: they are not loaded. The window tells the operator, so
    // that saving the shortened list over the file is never a silent loss.
    std::size_t droppedLines = 0;
};

// Splits file bytes into entries. A line ends at CR LF, a lone LF or a lone CR (files from
// other tools); CR LF is one line end. Empty lines are skipped; a line of spaces is an
// entry; every other byte (0-255) stays as it is; a last line without a line end counts.
ParsedCommandSet ParseCommandSetBytes(std::string_view bytes);

// The entries of ParseCommandSetBytes, for callers that do not report dropped lines.
std::vector<std::string> ParseCommandSet(std::string_view bytes);

// Each entry followed by CR LF, in list order; no cap on the count. An empty entry would
// come back as a skipped line, and one holding CR or LF as several entries: the list
// never holds such entries, as it takes single typed lines.
std::string SerializeCommandSet(const std::vector<std::string>& entries);

} // namespace kestrova
