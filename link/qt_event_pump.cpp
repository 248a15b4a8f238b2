/*
 * Qt events, a blocking sleep and seconds counted from construction, for code that waits in a
 * loop.
 */
#include "link/qt_event_pump.h"

#include <QCoreApplication>
#include <QThread>

namespace kestrova {

QtEventPump::QtEventPump() {
    clock_.start();
}

void QtEventPump::processEvents() {
    QCoreApplication::processEvents();
}

void QtEventPump::sleepMs(int ms) {
    // A negative value cast to unsigned would sleep for weeks.
    if (ms > 0) {
        QThread::msleep(static_cast<unsigned long>(ms));
    }
}

double QtEventPump::now() const {
    return static_cast<double>(clock_.nsecsElapsed()) / 1e9;
}

} // namespace kestrova
