/*
 * Works out the line label and the visibility of both Send buttons from plain values, without
 * touching a widget.
 */
#include "app/mainwindow/command_line_status.h"

namespace kestrova {

CommandLineStatus ComputeCommandLineStatus(int selectedIndex, int entryCount,
                                           std::string_view text) {
    CommandLineStatus status;
    if (selectedIndex >= 0) {
        status.lineLabel = "line " + std::to_string(selectedIndex + 1);
    }
    if (!text.empty() && text.front() == ';') {
        status.sendVisible = false;
        status.sendNextVisible = false;
    } else {
        // With nothing selected, index + 1 is 0, so one entry in the list is enough to show the
        // button.
        const int index = selectedIndex < 0 ? -1 : selectedIndex;
        status.sendNextVisible = index + 1 < entryCount;
    }
    return status;
}

} // namespace kestrova
