#include "cmdsets/command_set_format.h"

namespace kestrova {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::string_view kLineEnd = "\r\n";

} // namespace

ParsedCommandSet ParseCommandSetBytes(std::string_view bytes) {
    ParsedCommandSet result;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find_first_of(kLineEnd, pos);
        const std::size_t lineEnd = (end == std::string_view::npos) ? bytes.size() : end;
        if (lineEnd > pos) {
            if (result.entries.size() < kMaxCommandSetEntries) {
                result.entries.emplace_back(bytes.substr(pos, lineEnd - pos));
            } else {
                ++result.droppedLines;
            }
        }
        if (lineEnd >= bytes.size()) {
            break;
        }
        pos = lineEnd + 1;
        // CR LF is one line end; LF CR is two, as an LF-only file may hold a stray CR line.
        if (bytes[lineEnd] == kCr && pos < bytes.size() && bytes[pos] == kLf) {
            ++pos;
        }
    }
    return result;
}

std::vector<std::string> ParseCommandSet(std::string_view bytes) {
    return ParseCommandSetBytes(bytes).entries;
}

std::string SerializeCommandSet(const std::vector<std::string>& entries) {
    std::size_t size = 0;
    for (const std::string& entry : entries) {
        size += entry.size() + kLineEnd.size();
    }
    std::string out;
    out.reserve(size);
    for (const std::string& entry : entries) {
        out += entry;
        out += kLineEnd;
    }
    return out;
}

} // namespace kestrova
