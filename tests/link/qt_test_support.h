#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <sys/resource.h>

// Qt objects with timers and an event loop need the application object; one per process.
namespace kestrova::testing {

inline QCoreApplication& TestApp() {
    static int argc = 1;
    static char name[] = "link_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() != nullptr
            ? static_cast<QCoreApplication*>(QCoreApplication::instance())
            : new QCoreApplication(argc, argv);
    return *app;
}

// Runs the real event loop until `done` or `limitMs` passes; true when done.
inline bool RunEventsUntil(const std::function<bool()>& done, int limitMs) {
    TestApp();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Processor seconds this process has used, user and system.
inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace kestrova::testing
