/*
 * Joins the simulated device to the serial component interface. Host writes go straight to the
 * model, stamped with the clock; its answers wait there until due, when pullDue moves them into
 * the receive buffer along with their arrival times. Reads and counts pull first, so they do not
 * depend on the timer, while pollEvents pulls and then raises the queued events. Opening and
 * closing both clear the buffer, its time runs and the event queue together.
 */
#include "sim/sim_serial_component.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>

namespace kestrova {
namespace {

constexpr int kPollIntervalMs = 10;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

SimSerialComponent::SimSerialComponent(PinPadSettings settings, Clock clock, QObject* parent)
    : QObject(parent), model_(std::move(settings)),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)) {
    timer_.setInterval(kPollIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &SimSerialComponent::pollEvents);
}

void SimSerialComponent::setPortNumbers(std::vector<std::int16_t> numbers) {
    portNumbers_ = std::move(numbers);
}

// The number is not checked here; openPort looks it up in the list and fails if it is absent.
void SimSerialComponent::setCommPort(std::int16_t number) {
    if (open_) {
        lastError_ = "Port already open";
        lastErrorNumber_ = EBUSY;
        return;
    }
    port_ = number;
}

bool SimSerialComponent::openPort(bool open) {
    if (open == open_) {
        return true;
    }
    if (!open) {
        closeLine();
        return true;
    }
    if (std::find(portNumbers_.begin(), portNumbers_.end(), port_) == portNumbers_.end()) {
        lastError_ = "No such port: " + portName();
        lastErrorNumber_ = ENOENT;
        return false;
    }
    // Like a real open, whatever the device sent before is not seen.
    model_.dropLine();
    rx_.clear();
    rxRuns_.clear();
    rxAnnounced_ = true;
    events_.clear();
    lastError_.clear();
    lastErrorNumber_ = 0;
    open_ = true;
    // Tests without an application drive pollEvents() themselves.
    if (QCoreApplication::instance() != nullptr) {
        timer_.start();
    }
    return true;
}

void SimSerialComponent::closeLine() {
    open_ = false;
    timer_.stop();
    model_.dropLine();
    rx_.clear();
    rxRuns_.clear();
    rxAnnounced_ = true;
    events_.clear();
}

void SimSerialComponent::setDocked(bool docked) {
    if (docked == model_.docked()) {
        return;
    }
    model_.setDocked(docked);
    if (open_) {
        events_.push_back(kCommEvCts);
        events_.push_back(kCommEvDsr);
    }
}

// Keeps the byte counts in rxRuns_ adding up to the size of rx_. The runs must be noted before
// takeDue removes the chunks, and with the same time, or the two would disagree. Stopping at the
// first later chunk works because due times never decrease along the queue.
void SimSerialComponent::pullDue() {
    if (!open_) {
        return;
    }
    const double now = clock_();
    // Each chunk reached us when it was due, however late it is read.
    for (const Chunk& chunk : model_.pending()) {
        if (chunk.due > now) {
            break;
        }
        rxRuns_.push_back({chunk.bytes.size(), chunk.due});
    }
    const std::string due = model_.takeDue(now);
    if (!due.empty()) {
        rx_ += due;
        rxAnnounced_ = false;
    }
}

int SimSerialComponent::inBufferCount() {
    pullDue();
    return static_cast<int>(std::min<std::size_t>(rx_.size(), std::numeric_limits<int>::max()));
}

// Pulling first discards bytes already due but not yet fetched; chunks due later still arrive.
void SimSerialComponent::clearInBuffer() {
    pullDue();
    rx_.clear();
    rxRuns_.clear();
    rxAnnounced_ = true;
}

std::string SimSerialComponent::readBytes() {
    pullDue();
    std::string bytes;
    bytes.swap(rx_);
    rxAnnounced_ = true;
    const double now = clock_();
    std::vector<ByteArrival> arrivals;
    for (const auto& [count, due] : rxRuns_) {
        // Gives each run its age at reading: due at 12.005 and read at 12.040 makes 0.035 s.
        arrivals.push_back({count, std::max(0.0, now - due)});
    }
    rxRuns_.clear();
    setInputArrivals(std::move(arrivals));
    return bytes;
}

void SimSerialComponent::writeBytes(const std::string& bytes) {
    if (!open_) {
        return;
    }
    model_.receive(bytes, clock_());
}

// Bytes that come in while receive events are off stay unannounced, so the first poll after
// they are back on raises the event for them.
void SimSerialComponent::setRThreshold(int threshold) {
    threshold_ = threshold;
}

void SimSerialComponent::pollEvents() {
    if (!open_) {
        return;
    }
    pullDue();
    // One event covers all bytes waiting, and the next needs new bytes to arrive. Reading or
    // clearing the buffer beforehand cancels it.
    if (threshold_ == 1 && !rx_.empty() && !rxAnnounced_) {
        rxAnnounced_ = true;
        events_.push_back(kCommEvReceive);
    }
    // A handler may close the port, which also empties the queue, so both are tested each time
    // round. Each event is removed before it is raised, so a nested poll cannot deliver it twice.
    while (open_ && !events_.empty()) {
        const int code = events_.front();
        events_.pop_front();
        // A handler may poll again and take a nested event; the outer one keeps its code.
        const int outer = commEvent_;
        commEvent_ = code;
        raiseCommEvent();
        commEvent_ = outer;
    }
}

std::vector<std::string> SimSerialComponent::portNames() {
    std::vector<std::string> names;
    names.reserve(portNumbers_.size());
    for (const std::int16_t number : portNumbers_) {
        names.push_back("COM" + std::to_string(number));
    }
    return names;
}

} // namespace kestrova
