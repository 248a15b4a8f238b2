#pragma once

#include "link/os_bytes_waiting.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

// When bytes reach an open serial device while the program's own thread is not looking: a
// receive pass sleeps without events between its reads, and bytes that come meanwhile would
// otherwise count as arrived when the pass next reads. A thread of its own waits for the
// device to become readable and keeps the time; the serial component asks for it when it
// takes the bytes in.
//
// The time handed out is never before the bytes really came: a time the watch took while
// the component was taking bytes in at the same moment is thrown away (each take ends a
// generation, and a time counts only in the generation it was taken in), so at worst bytes
// count as arrived when they were taken in. Where the system offers no such watch (this
// build has one for Linux) take() gives nothing and the component's own time stands.
namespace kestrova {

class ArrivalWatch {
public:
    using Clock = std::chrono::steady_clock;

    ArrivalWatch() = default;
    ~ArrivalWatch();
    ArrivalWatch(const ArrivalWatch&) = delete;
    ArrivalWatch& operator=(const ArrivalWatch&) = delete;

    // Watches the open device until stop(); stop before the device is closed.
    void start(NativeSerialHandle handle);
    void stop();
    bool watching() const { return thread_.joinable(); }

    // For bytes the component takes in now: the time the latest of them came, if the watch
    // saw them come since the last take.
    std::optional<Clock::time_point> take();

private:
    void run(NativeSerialHandle handle);

    std::thread thread_;
    int pollFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<std::uint64_t> generation_{0};
    std::mutex mutex_;
    std::optional<Clock::time_point> seen_;
    std::uint64_t seenGeneration_ = 0;
};

} // namespace kestrova
