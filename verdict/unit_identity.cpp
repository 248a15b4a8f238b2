#include "verdict/unit_identity.h"

#include <cstdio>

namespace kestrova {

void MergeIdentity(UnitIdentity& identity, const std::vector<Captured>& values) {
    for (const Captured& value : values) {
        bool replaced = false;
        for (Captured& known : identity) {
            if (known.name == value.name) {
                known.value = value.value;
                replaced = true;
            }
        }
        if (!replaced) {
            identity.push_back(value);
        }
    }
}

std::string PrintableValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<0x%02X>", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string IdentityText(const UnitIdentity& identity) {
    std::string out;
    for (const Captured& value : identity) {
        if (!out.empty()) {
            out += ", ";
        }
        out += PrintableValue(value.name) + "=" + PrintableValue(value.value);
    }
    return out;
}

} // namespace kestrova
