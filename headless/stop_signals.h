#pragma once

#include <QObject>

#include <memory>
#include <string>

// Turns the operating system's requests to stop (Ctrl+C, SIGINT, SIGTERM, and SIGHUP and
// SIGPIPE where they exist) into a Qt signal on the event loop, so the run stops where it is
// safe: nothing but a wake-up happens inside the system's handler. Made before any other
// thread of the program starts, so every thread leaves the requests to it.
namespace kestrova {

class StopSignals : public QObject {
    Q_OBJECT

public:
    // On Windows the system's handler finds it among the application's children, so without
    // a parent it takes the application as its parent there.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // False when the system's stop requests could not be caught (they then end the program
    // the usual way).
    bool active() const;

signals:
    // `reason` says what asked, as the run's texts say it ("stopped by SIGTERM").
    void stopRequested(const std::string& reason);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kestrova
