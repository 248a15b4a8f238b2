// Feeds arbitrary bytes to the response decoder, both as they are and rendered the way the
// receive handler renders a frame, and checks the shape of every explanation.

#include "decode/decode_response.h"
#include "framing/display.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kLead = "Decoded response -> ";

void check(std::string_view input) {
    const std::string result = kestrova::DecodeResponse(input);
    if (result.empty()) {
        return;
    }
    if (!std::string_view(result).starts_with(kLead) || result.size() == kLead.size()) {
        std::abort();
    }
    // Only text with a '>' has a key or a recognised prefix.
    if (input.find('>') == std::string_view::npos) {
        std::abort();
    }
    // At most five extracts and one looked-up character, each no longer than the input, plus
    // the fixed texts.
    if (result.size() > 512 + 6 * input.size()) {
        std::abort();
    }
    if (kestrova::DecodeResponse(input) != result) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    check(raw);
    check(kestrova::FormatForDisplay(raw, 0));
    return 0;
}
