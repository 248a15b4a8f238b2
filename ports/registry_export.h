#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/registry.h"

// Reader of registry export files in the standard text format, so that the driver's keys
// exported on a Windows machine can stand in for the registry elsewhere.
//
// Understood: the headers "REGEDIT4" (8-bit text: UTF-8 when it is well-formed UTF-8, else
// code page 1252; converted to UTF-8) and "Windows Registry Editor Version 5.00" (usually
// UTF-16LE with a byte-order mark; converted to UTF-8); sections
// "[HKEY_...\key]" and "[-HKEY_...\key]" (deletes the key tree); value names "name" (escapes
// \\ and \") or @ (the default value); values "text", dword:xxxxxxxx, hex:.. and
// hex(n):.. with "\" line continuations, and name=- (deletes the value); ";" comments.
// The string types written as hex(1), hex(2) or hex(7) hold UTF-16LE in a Version 5.00 file
// and 8-bit text in a REGEDIT4 file; they are converted to UTF-8 like plain "text" values, so
// every string value comes out the same way, NUL-terminated.
namespace kestrova {

struct RegExportParse {
    bool headerFound = false;
    bool unicode = false; // a Version 5.00 file
    // One line for every line that was skipped: "line 12: <why>".
    std::vector<std::string> problems;
};

// Adds the values of the export text to `into`. Lines that cannot be understood are skipped
// and described in the result; a text without a recognised header adds nothing.
RegExportParse parseRegExport(std::string_view fileBytes, MapRegistry& into);

} // namespace kestrova
