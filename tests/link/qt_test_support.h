#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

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
#ifdef _WIN32
inline double ProcessCpuSeconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return 0.0;
    }
    // FILETIME counts 100-nanosecond steps.
    const auto ticks = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 1e7;
}
#else
inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
#endif

} // namespace kestrova::testing
