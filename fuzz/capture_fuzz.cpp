// Feeds arbitrary patterns and answers to the capture matcher (the pattern comes from a
// script, the text from a device): the captured part, when there is one, is a piece of the
// text, and a pattern that is nothing but a braced run takes the whole text.

#include "runner/capture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The pattern up to the first NUL, the answer after it.
    const std::size_t cut = input.find('\0');
    const std::string_view pattern = input.substr(0, cut);
    const std::string_view text =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    if (const auto part = kestrova::CapturePart(pattern, text)) {
        if (part->size() > text.size() || text.find(*part) == std::string_view::npos) {
            std::abort();
        }
    }
    if (kestrova::CapturePart("{*}", text) != std::string(text)) {
        std::abort();
    }
    return 0;
}
