#pragma once

#include <string>
#include <string_view>
#include <vector>

// Which unit was tested: values taken from its answers (the firmware revision, the key serial
// number), each under a name the script gives. One identity type and one text form for every
// face: the run's lines, the tiles, the report and the store.
namespace kestrova {

struct Captured {
    std::string name;
    std::string value;
    bool operator==(const Captured&) const = default;
};

// In the order the values were taken; a name taken again keeps its place with the new value.
using UnitIdentity = std::vector<Captured>;

// Adds or replaces by name.
void MergeIdentity(UnitIdentity& identity, const std::vector<Captured>& values);

// "firmware=KT-PP 01.02.03, ksn=FFFF9876543210E0". Control characters, DEL and any byte that
// is not part of well-formed UTF-8 are written as "<0xHH>", so a value cannot break a line or
// a report; UTF-8 (names and values a script or an operator gave) is kept.
std::string IdentityText(const UnitIdentity& identity);
// A value as IdentityText writes it.
std::string PrintableValue(std::string_view value);

} // namespace kestrova
