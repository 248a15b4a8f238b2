// Random bytes as a command-set file: the parser must keep its promises for any input.
#include "cmdsets/command_set_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kestrova::kMaxCommandSetEntries;

// A byte-at-a-time reading of the rules as a file is described: CR LF, lone CR and lone LF
// each end a line, empty lines are skipped. Written apart from the parser on purpose.
kestrova::ParsedCommandSet ReferenceParse(std::string_view bytes) {
    kestrova::ParsedCommandSet result;
    std::string line;
    auto endLine = [&] {
        if (!line.empty()) {
            if (result.entries.size() < kMaxCommandSetEntries) {
                result.entries.push_back(line);
            } else {
                ++result.droppedLines;
            }
        }
        line.clear();
    };
    bool afterCr = false;
    for (char c : bytes) {
        if (c == '\n' && afterCr) {
            afterCr = false;
            continue;
        }
        afterCr = (c == '\r');
        if (c == '\r' || c == '\n') {
            endLine();
        } else {
            line.push_back(c);
        }
    }
    endLine();
    return result;
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const kestrova::ParsedCommandSet parsed = kestrova::ParseCommandSetBytes(bytes);

    Check(parsed.entries.size() <= kMaxCommandSetEntries);
    Check(parsed.droppedLines == 0 || parsed.entries.size() == kMaxCommandSetEntries);
    std::size_t kept = 0;
    for (const std::string& entry : parsed.entries) {
        Check(!entry.empty());
        Check(entry.find_first_of("\r\n") == std::string::npos);
        kept += entry.size();
    }
    // Nothing but line ends and the bytes of dropped lines goes missing.
    std::size_t lineEnds = 0;
    for (char c : bytes) {
        lineEnds += (c == '\r' || c == '\n') ? 1 : 0;
    }
    Check(kept + lineEnds <= size);
    Check(parsed.droppedLines > 0 || kept + lineEnds == size);

    const kestrova::ParsedCommandSet reference = ReferenceParse(bytes);
    Check(parsed.entries == reference.entries);
    Check(parsed.droppedLines == reference.droppedLines);
    Check(kestrova::ParseCommandSet(bytes) == parsed.entries);

    const std::string written = kestrova::SerializeCommandSet(parsed.entries);
    Check(written.size() == kept + 2 * parsed.entries.size());
    const kestrova::ParsedCommandSet reread = kestrova::ParseCommandSetBytes(written);
    Check(reread.entries == parsed.entries);
    Check(reread.droppedLines == 0);
    return 0;
}
