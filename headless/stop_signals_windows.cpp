#include "headless/stop_signals.h"

#include <QCoreApplication>

#include <windows.h>

namespace kestrova {

namespace {

// Runs on a thread of the system's own: it only queues the request onto the event loop,
// where every StopSignals of the application passes it on.
BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return FALSE;
    }
    const std::string reason = type == CTRL_C_EVENT       ? "stopped by Ctrl+C"
                               : type == CTRL_BREAK_EVENT ? "stopped by Ctrl+Break"
                                                          : "stopped: the console was closed";
    QMetaObject::invokeMethod(
        app,
        [app, reason] {
            for (StopSignals* stop : app->findChildren<StopSignals*>()) {
                emit stop->stopRequested(reason);
            }
        },
        Qt::QueuedConnection);
    return TRUE;
}

} // namespace

struct StopSignals::Impl {
    bool installed = false;
};

StopSignals::StopSignals(QObject* parent)
    : QObject(parent != nullptr ? parent : QCoreApplication::instance()),
      impl_(std::make_unique<Impl>()) {
    impl_->installed = SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
}

StopSignals::~StopSignals() {
    if (impl_->installed) {
        SetConsoleCtrlHandler(onConsoleControl, FALSE);
    }
}

bool StopSignals::active() const {
    return impl_->installed;
}

} // namespace kestrova
