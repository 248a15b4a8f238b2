#include "headless/stop_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kestrova {

namespace {

// The first request is the one that stopped the run; what it was, in the run's words.
std::string StopReasonOf(int signal) {
    struct Reason {
        int signal;
        const char* text;
    };
    static constexpr Reason kReasons[] = {
        {SIGINT, "stopped by Ctrl+C (SIGINT)"},
        {SIGTERM, "stopped by SIGTERM"},
        {SIGHUP, "stopped: the terminal hung up (SIGHUP)"},
        {SIGPIPE, "stopped: the output pipe was closed (SIGPIPE)"},
    };
    for (const Reason& reason : kReasons) {
        if (reason.signal == signal) {
            return reason.text;
        }
    }
    return "stopped by signal " + std::to_string(signal);
}

} // namespace

// SIGINT, SIGTERM, SIGHUP (the SSH session or terminal went away) and SIGPIPE (standard
// output is a pipe whose reader has gone, as with "| head") are blocked and read from a
// signal descriptor: no handler runs at all, and the event loop sees the request like any
// other readable descriptor. A write to a closed pipe then fails instead of ending the
// program, so the run can still close its port and write its report.
struct StopSignals::Impl {
    sigset_t mask{};
    sigset_t previous{};
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

StopSignals::StopSignals(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {
    sigemptyset(&impl_->mask);
    sigaddset(&impl_->mask, SIGINT);
    sigaddset(&impl_->mask, SIGTERM);
    sigaddset(&impl_->mask, SIGHUP);
    sigaddset(&impl_->mask, SIGPIPE);
    if (pthread_sigmask(SIG_BLOCK, &impl_->mask, &impl_->previous) != 0) {
        return;
    }
    impl_->fd = signalfd(-1, &impl_->mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (impl_->fd < 0) {
        pthread_sigmask(SIG_SETMASK, &impl_->previous, nullptr);
        return;
    }
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->fd, QSocketNotifier::Read);
    connect(impl_->notifier.get(), &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info{};
        std::string reason;
        while (::read(impl_->fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            if (reason.empty()) {
                reason = StopReasonOf(static_cast<int>(info.ssi_signo));
            }
        }
        if (!reason.empty()) {
            emit stopRequested(reason);
        }
    });
}

StopSignals::~StopSignals() {
    impl_->notifier.reset();
    if (impl_->fd >= 0) {
        // Requests that came after the stop are taken here rather than by the system once
        // they are unblocked; a pipe that closed stays closed, so later writes to it only fail.
        signalfd_siginfo info{};
        while (::read(impl_->fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        ::signal(SIGPIPE, SIG_IGN);
        ::close(impl_->fd);
        pthread_sigmask(SIG_SETMASK, &impl_->previous, nullptr);
    }
}

bool StopSignals::active() const {
    return impl_->fd >= 0;
}

} // namespace kestrova
