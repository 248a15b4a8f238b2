// Escape conversion, framing and rendering over arbitrary bytes. Checks the properties the
// wire depends on, not just the absence of crashes.
#include "framing/control_chars.h"
#include "framing/display.h"
#include "framing/escapes.h"
#include "framing/frame_builder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Aborting ends the process by a signal, which the fuzzer reports with the input at hand; unlike
// assert it still works when NDEBUG is defined.
void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrova;
    // An empty input has no mode byte, and size - 1 below would wrap around.
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::string typed(reinterpret_cast<const char*>(data + 1), size - 1);

    // Hex values first, then backslashes: the result is the reference body for every frame below.
    std::string converted = typed;
    ConvertHexValues(converted);
    check(converted.size() <= typed.size());
    ConvertBackSlashes(converted);
    check(converted.size() <= typed.size());

    for (std::uint8_t header : {std::uint8_t{0}, std::uint8_t{1}, mode}) {
        std::string text = typed;
        // The call also rewrites its argument, so each round starts from a new copy of typed.
        const std::string frame = ConvertToSendFormat(text, header, false);
        check(frame == text);
        if (header == 0 || header == 1) {
            // Start byte, end byte and LRC add three: a body of "AB" gives five bytes.
            check(frame.size() == converted.size() + 3);
            check(frame.front() == (header == 0 ? STX : SI));
            check(frame[frame.size() - 2] == (header == 0 ? ETX : SO));
            // The start byte at index 0 is not covered by the LRC; the end byte is.
            unsigned char lrc = 0;
            for (std::size_t k = 1; k < frame.size(); ++k) {
                lrc ^= static_cast<unsigned char>(frame[k]);
            }
            check(lrc == 0); // the LRC makes the covered bytes XOR to zero
            check(frame.compare(1, converted.size(), converted) == 0);
        } else {
            check(frame == converted);
        }
        std::string udv = typed;
        // With true as the last argument no escape is converted and no frame added, whatever the
        // header.
        check(ConvertToSendFormat(udv, header, true) == typed);
    }

    const std::string allHex = FormatForDisplay(typed, 2);
    check(allHex.size() == typed.size() * 6);
    const std::string names = FormatForDisplay(typed, 0);
    check(names.size() >= typed.size());
    const std::string other = FormatForDisplay(typed, mode);
    check(other.size() >= typed.size());
    return 0;
}
