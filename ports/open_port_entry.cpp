/*
 * Pulls device paths and port numbers out of list entries and driver answers by searching and
 * cutting text, without touching a port. The number readers only work out where the digits should
 * begin and leave the reading to LeadingNumber(). They return 64-bit values, which ToPortNumber()
 * narrows to the range a port property can hold.
 */
#include "ports/open_port_entry.h"

#include <algorithm>
#include <limits>

#include "ports/device_namespace.h"
#include "ports/port_discovery.h"

namespace kestrova {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// 0-based position of `needle` in `text` ignoring ASCII letter case, npos when absent.
std::size_t findNoCase(std::string_view text, std::string_view needle) {
    const auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                [](char a, char b) { return upper(a) == upper(b); });
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

bool IsUdvEntry(std::string_view entry) {
    return entry.find(kUdvPortMarker) != std::string_view::npos;
}

std::string UdvDevicePath(std::string_view entry) {
    const std::size_t arrow = entry.find("->");
    std::string_view name = arrow == std::string_view::npos ? entry : entry.substr(arrow + 2);
    name = trimBlanks(name);
    const std::size_t marker = findNoCase(name, kUdvPortMarker);
    if (marker != std::string_view::npos) {
        name = name.substr(0, marker);
    }
    // For example, "USB -> dev7 (UDV port)" is reduced to "dev7" before the prefix goes in front.
    // The marker begins with a blank, so the cut leaves none behind the name.
    return std::string(kDeviceNamespacePrefix) + std::string(name);
}

UdvEntryNumber UdvEntryPortNumber(std::string_view entry) {
    const std::size_t p1 = findNoCase(entry, "(COM");
    const std::size_t p2 = findNoCase(entry, "COM");
    UdvEntryNumber result;
    if (p1 == std::string_view::npos && p2 == std::string_view::npos) {
        return result;
    }
    result.named = true;
    // After "(COM" when there is one; otherwise just after a leading "COM", whatever the
    // entry holds there.
    const std::size_t digits = p1 != std::string_view::npos ? p1 + 4 : 3;
    result.number = LeadingNumber(entry, digits);
    return result;
}

std::int64_t DriverAnswerPortNumber(std::string_view answer) {
    // An answer of 27 characters or fewer has nothing at the number's position, and substr() would
    // throw for one shorter than that.
    if (answer.size() <= kDriverAnswerNumberPos) {
        return 0;
    }
    return LeadingNumber(answer.substr(kDriverAnswerNumberPos, kDriverAnswerNumberLength), 0);
}

std::int64_t DialogPortNumber(std::string_view entry) {
    const std::size_t com = entry.find("COM");
    return LeadingNumber(entry, com == std::string_view::npos ? 2 : com + 3);
}

std::int16_t ToPortNumber(std::int64_t number) {
    // 32767 still passes and 32768 gives 0. Without the check the cast would wrap, turning 65539
    // into port 3.
    if (number < 0 || number > std::numeric_limits<std::int16_t>::max()) {
        return 0;
    }
    return static_cast<std::int16_t>(number);
}

} // namespace kestrova
