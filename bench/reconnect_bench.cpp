// Reconnect figures on a pseudo-terminal: the time from the simulated PIN-pad's return (its
// link appears) to the port open again, over repeated unplugs; and the processor time the
// watch costs while a device stays away.
//
//   reconnect_bench [rounds=20] [wait-seconds=60]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../tests/support/sim_process.h"
#include "link/qt_serial_component.h"
#include "link/reconnect_watcher.h"

namespace {

using namespace kestrova;

class NullTerminal : public TerminalSink {
public:
    void append(std::string_view) override {}
    void setText(std::string_view) override {}
    void clear() override {}
    std::string text() const override { return {}; }
};

double realtimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// When the link was made (the device's return), on the real-time clock.
double linkMadeAt(const std::string& link) {
    struct stat info {};
    if (::lstat(link.c_str(), &info) != 0) {
        return 0.0;
    }
    return static_cast<double>(info.st_mtim.tv_sec) +
           static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

bool runUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void idleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class OpenTimes : public SerialObserver {
public:
    void portOpenChanged(bool open) override {
        if (open) {
            times.push_back(realtimeSeconds());
        }
    }
    std::vector<double> times;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int waitSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    const std::string link = "/tmp/kestrova-reconnect-bench-" + std::to_string(::getpid());
    constexpr std::int16_t kPort = 41;

    kestrova::testing::SimProcess sim(KT_SIM_PROGRAM, link);
    QtSerialComponent port;
    port.setPortMap({{kPort, link}});
    port.setCommPort(kPort);
    port.setCommHandler([&port] { (void)port.input(); });
    NullTerminal terminal;
    ReconnectWatcher watcher(ReconnectEnvironment{port, terminal, PortMap{{kPort, link}}});
    OpenTimes opens;
    port.addObserver(&opens);

    if (!sim.start() || !port.setPortOpen(true)) {
        std::fprintf(stderr, "cannot start the simulated PIN-pad or open %s\n", link.c_str());
        return 1;
    }
    port.setRThreshold(1);

    std::vector<double> latenciesMs;
    for (int round = 0; round < rounds; ++round) {
        sim.stop();
        if (!runUntil([&] { return watcher.watching(); }, 5000)) {
            std::fprintf(stderr, "round %d: the loss was not noticed\n", round + 1);
            return 1;
        }
        const std::size_t before = opens.times.size();
        if (!sim.start()) {
            std::fprintf(stderr, "round %d: the simulated PIN-pad did not start\n", round + 1);
            return 1;
        }
        const double returned = linkMadeAt(link);
        if (!runUntil([&] { return opens.times.size() > before; }, 5000)) {
            std::fprintf(stderr, "round %d: not reopened within 5 s\n", round + 1);
            return 1;
        }
        latenciesMs.push_back((opens.times.back() - returned) * 1000.0);
    }
    std::vector<double> sorted = latenciesMs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("reconnect: device back -> port open, %zu rounds (poll every %d ms)\n", n,
                ReconnectWatcher::kPollMs);
    std::printf("  median %.0f ms, min %.0f ms, max %.0f ms\n", median, sorted.front(),
                sorted.back());

    // The watch while the device stays away.
    sim.stop();
    if (!runUntil([&] { return watcher.watching(); }, 5000)) {
        std::fprintf(stderr, "the last loss was not noticed\n");
        return 1;
    }
    idleFor(500);
    const int looksBefore = watcher.looks();
    const double cpuBefore = cpuSeconds();
    idleFor(waitSeconds * 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("waiting %d s for a device that does not return: %.3f processor seconds "
                "(%.3f %% of a core), %d looks\n",
                waitSeconds, cpu, 100.0 * cpu / waitSeconds, watcher.looks() - looksBefore);

    // A USB adapter is looked for in the system's port list at every look.
    constexpr int kListings = 200;
    const double listBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    std::size_t listed = 0;
    for (int i = 0; i < kListings; ++i) {
        listed += ListPresentPorts().size();
    }
    const double perListMs = (cpuSeconds() - listBefore) * 1000.0 / kListings;
    std::printf("system port list (%zu ports): %.2f ms processor, %.2f ms wall per listing; "
                "at %d looks a second %.2f %% of a core\n",
                listed / kListings, perListMs, static_cast<double>(wall.elapsed()) / kListings,
                1000 / ReconnectWatcher::kPollMs,
                perListMs * (1000.0 / ReconnectWatcher::kPollMs) / 10.0);
    port.removeObserver(&opens);
    return 0;
}
