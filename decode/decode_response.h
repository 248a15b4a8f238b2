#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// Explains a device response in words. The input is the response as the terminal shows it in
// display mode 0 (control characters as "<STX>" and friends), without the trailing LRC.
// Returns "Decoded response -> " followed by the explanation, or an empty text when there is
// nothing to say. Pure and total: any byte text is accepted.
std::string DecodeResponse(std::string_view text);

} // namespace kestrova
