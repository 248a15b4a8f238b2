#include "cmdsets/command_set_format.h"

namespace kestrova {

namespace {

constexpr std::string_view kCrLf = "\r\n";

} // namespace

// Every CR and every LF ends a line. CR LF needs no pairing: the empty line between its
// two bytes is skipped like any other empty line.
ParsedCommandSet ParseCommandSetBytes(std::string_view bytes) {
    ParsedCommandSet result;
    std::size_t pos = 0;
    while (pos <= bytes.size()) {
        std::size_t end = bytes.find_first_of(kCrLf, pos); // either byte
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        if (end > pos) {
            if (result.entries.size() < kMaxCommandSetEntries) {
                result.entries.emplace_back(bytes.substr(pos, end - pos));
            } else {
                ++result.droppedLines;
            }
        }
        pos = end + 1;
    }
    return result;
}

std::vector<std::string> ParseCommandSet(std::string_view bytes) {
    return ParseCommandSetBytes(bytes).entries;
}

std::string SerializeCommandSet(const std::vector<std::string>& entries) {
    std::size_t size = 0;
    for (const std::string& entry : entries) {
        size += entry.size() + kCrLf.size();
    }
    std::string out;
    out.reserve(size);
    for (const std::string& entry : entries) {
        out += entry;
        out += kCrLf;
    }
    return out;
}

} // namespace kestrova
