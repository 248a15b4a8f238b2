#include "report/html_text.h"

#include <cstdio>

#include "verdict/unit_identity.h"

namespace kestrova {

std::string htmlEscaped(std::string_view raw) {
    // Control bytes and bytes that are no UTF-8 are written out first: the page stays valid
    // UTF-8 whatever a device or a script gave.
    const std::string text = PrintableValue(raw);
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

} // namespace kestrova
