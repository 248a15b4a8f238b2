/*
 * Finds one piece of text inside another in either direction, going round the end or the start
 * once when the first pass gives nothing. FindText checks and clamps its input, then runs
 * firstFrom or lastBefore from the caller's place and, if that fails, once more over the whole
 * text. Both helpers compare through folded when case does not matter, and nothing is kept between
 * calls.
 */
#include "record/text_find.h"

#include <algorithm>

namespace kestrova {

namespace {

// Latin-1 lower case: A-Z and the capitals 0xC0-0xDE except the multiplication sign.
unsigned char folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Each capital here lies 32 below its small letter, so 0xC0 becomes 0xE0.
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7)) {
        return static_cast<unsigned char>(byte + 32);
    }
    return byte;
}

// First match starting in [begin, text.size()), or npos.
std::size_t firstFrom(std::string_view text, std::string_view needle, std::size_t begin,
                      bool matchCase) {
    if (begin > text.size()) {
        return std::string_view::npos;
    }
    const auto equal = [matchCase](char a, char b) {
        return matchCase ? a == b : folded(a) == folded(b);
    };
    const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(begin), text.end(),
                                needle.begin(), needle.end(), equal);
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

// Last match starting before `end`, or npos.
std::size_t lastBefore(std::string_view text, std::string_view needle, std::size_t end,
                       bool matchCase) {
    if (end == 0) {
        return std::string_view::npos;
    }
    // A match starting at end - 1 reaches end - 1 + needle.size().
    const std::size_t limit = std::min(text.size(), end - 1 + needle.size());
    const auto equal = [matchCase](char a, char b) {
        return matchCase ? a == b : folded(a) == folded(b);
    };
    // For "abcabc", needle "abc" and end 3 the limit is 5: the match at 3 no longer fits and the
    // one at 0 is found.
    const auto stop = text.begin() + static_cast<std::ptrdiff_t>(limit);
    const auto it = std::find_end(text.begin(), stop, needle.begin(), needle.end(), equal);
    return it == stop ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

} // namespace

std::optional<FindHit> FindText(std::string_view text, std::string_view needle, std::size_t from,
                                FindDirection direction, bool matchCase) {
    // std::search finds an empty needle at once, so it has to be turned away here.
    if (needle.empty() || needle.size() > text.size()) {
        return std::nullopt;
    }
    from = std::min(from, text.size());
    if (direction == FindDirection::Forward) {
        if (const std::size_t at = firstFrom(text, needle, from, matchCase);
            at != std::string_view::npos) {
            return FindHit{at, false};
        }
        // The first pass covered everything from `from` on, so a hit here starts before it.
        if (const std::size_t at = firstFrom(text, needle, 0, matchCase);
            at != std::string_view::npos) {
            return FindHit{at, true};
        }
        return std::nullopt;
    }
    if (const std::size_t at = lastBefore(text, needle, from, matchCase);
        at != std::string_view::npos) {
        return FindHit{at, false};
    }
    if (const std::size_t at = lastBefore(text, needle, text.size(), matchCase);
        at != std::string_view::npos) {
        return FindHit{at, true};
    }
    return std::nullopt;
}

} // namespace kestrova
