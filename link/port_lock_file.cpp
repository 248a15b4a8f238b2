/*
 * Works out which process a lock file's content names and which file names to look for, on strings
 * alone, without touching a file. Decimal text is tried before the binary form, because four bytes
 * such as "123" and a line feed fit both.
 */
#include "link/port_lock_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kestrova {

namespace {

constexpr std::size_t kBinaryLockSize = 4;
// More digits than any process id has.
constexpr std::size_t kMaxDigits = 18;

// "/dev/pts/9" gives "LCK..pts_9"; "/opt/x", outside "/dev/", gives "LCK.._opt_x".
std::string lockNameFor(const std::string& path) {
    constexpr std::string_view dev = "/dev/";
    std::string name = path.compare(0, dev.size(), dev) == 0 ? path.substr(dev.size()) : path;
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

// A bare "LCK.." arises when nothing follows "/dev/" or the node's last slash, and names no
// device.
void addOnce(std::vector<std::string>& names, std::string name) {
    if (name != "LCK.." && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(std::move(name));
    }
}

} // namespace

std::optional<long long> LockFileProcess(std::string_view content) {
    std::size_t at = 0;
    while (at < content.size() && (content[at] == ' ' || content[at] == '\t')) {
        ++at;
    }
    const std::size_t digitsFrom = at;
    while (at < content.size() && content[at] >= '0' && content[at] <= '9') {
        ++at;
    }
    const std::size_t digits = at - digitsFrom;
    const bool lineEnds = at == content.size() || content[at] == '\n' || content[at] == '\r';
    // Eighteen digits always fit a long long, so the sum below cannot overflow.
    if (digits > 0 && digits <= kMaxDigits && lineEnds) {
        long long pid = 0;
        for (std::size_t k = digitsFrom; k < at; ++k) {
            pid = pid * 10 + (content[k] - '0');
        }
        return pid > 0 ? std::optional<long long>(pid) : std::nullopt;
    }
    if (content.size() == kBinaryLockSize) {
        std::int32_t pid = 0;
        // Copied in the machine's own byte order; memcpy also avoids a misaligned read.
        std::memcpy(&pid, content.data(), sizeof pid);
        return pid > 0 ? std::optional<long long>(pid) : std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string> LockFileNames(const std::string& path, const std::string& node) {
    std::vector<std::string> names;
    for (const std::string* device : {&path, &node}) {
        if (!device->empty()) {
            addOnce(names, lockNameFor(*device));
        }
    }
    // "/dev/pts/9" adds "LCK..9" here, while "/dev/ttyS0" yields a name already listed.
    if (const std::size_t slash = node.rfind('/'); slash != std::string::npos) {
        addOnce(names, "LCK.." + node.substr(slash + 1));
    }
    return names;
}

} // namespace kestrova
