#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// What the line label and the two Send buttons show for the command box's state.
struct CommandLineStatus {
    std::string lineLabel; // "line n", or empty with no entry selected
    bool sendVisible = true;
    bool sendNextVisible = true;
};

// `selectedIndex` -1 means no entry is selected. A comment line (text beginning with ";")
// hides both Send buttons; "Send and select next" shows only while a next entry exists.
CommandLineStatus ComputeCommandLineStatus(int selectedIndex, int entryCount,
                                           std::string_view text);

} // namespace kestrova
