// The arrival watch on Linux: an edge-triggered epoll on the device, so each new arrival wakes
// the thread once however long the bytes then wait to be read, and an eventfd to end it.
#include "link/arrival_watch.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kestrova {

ArrivalWatch::~ArrivalWatch() {
    stop();
}

void ArrivalWatch::start(NativeSerialHandle handle) {
    stop();
    if (handle < 0) {
        return;
    }
    pollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event device{};
    device.events = EPOLLIN | EPOLLET;
    device.data.fd = handle;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd_;
    if (pollFd_ < 0 || wakeFd_ < 0 || ::epoll_ctl(pollFd_, EPOLL_CTL_ADD, handle, &device) != 0 ||
        ::epoll_ctl(pollFd_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0) {
        stop(); // no watch: the component's own times stand
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        seen_.reset();
    }
    thread_ = std::thread([this, handle] { run(handle); });
}

void ArrivalWatch::stop() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    for (int* fd : {&pollFd_, &wakeFd_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void ArrivalWatch::run(NativeSerialHandle handle) {
    epoll_event events[2];
    for (;;) {
        const int count = ::epoll_wait(pollFd_, events, 2, -1);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (int i = 0; i < count; ++i) {
            if (events[i].data.fd == wakeFd_) {
                return;
            }
            // The generation first, then what waits: a take in between ends the generation
            // and this time with it.
            const std::uint64_t generation = generation_.load(std::memory_order_acquire);
            int waiting = 0;
            if (::ioctl(handle, FIONREAD, &waiting) != 0 || waiting <= 0) {
                continue; // taken in already, or a hang-up with nothing to read
            }
            const Clock::time_point now = Clock::now();
            const std::lock_guard<std::mutex> lock(mutex_);
            seen_ = now;
            seenGeneration_ = generation;
        }
    }
}

std::optional<ArrivalWatch::Clock::time_point> ArrivalWatch::take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t generation = generation_.fetch_add(1, std::memory_order_acq_rel);
    std::optional<Clock::time_point> seen;
    if (seen_ && seenGeneration_ == generation) {
        seen = seen_;
    }
    seen_.reset();
    return seen;
}

} // namespace kestrova
