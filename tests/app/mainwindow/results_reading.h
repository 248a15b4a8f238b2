#pragma once

// Reading with the Results window and waiting for the reading's end, as a test does.
#include <QSignalSpy>

#include <string>

#include "app/mainwindow/results_window.h"

namespace kestrova::test {

// The figures read again: true once they are shown, false when the headline says why not
// (or no end came within a minute).
inline bool refreshed(ResultsWindow& window) {
    QSignalSpy ended(&window, &ResultsWindow::figuresRead);
    return window.refresh() && ended.wait(60000) && ended.at(0).at(0).toBool();
}

// The unit's runs listed: true once they are shown.
inline bool historyShown(ResultsWindow& window, const std::string& unit) {
    QSignalSpy ended(&window, &ResultsWindow::historyRead);
    return window.showHistory(unit) && ended.wait(60000) && ended.at(0).at(0).toBool();
}

} // namespace kestrova::test
