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

// Wall-clock time, not a monotonic clock: main subtracts a file's modification time from this, and
// both must count from the same epoch.
double realtimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// User plus system time of this process, all its threads together; child processes are not in
// RUSAGE_SELF. Only the difference of two calls is of use.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// When the link was made (the device's return), on the real-time clock.
double linkMadeAt(const std::string& link) {
    // lstat reads the link's own time; stat would follow it to the terminal device behind it.
    struct stat info {};
    if (::lstat(link.c_str(), &info) != 0) {
        return 0.0;
    }
    return static_cast<double>(info.st_mtim.tv_sec) +
           static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

// Runs events until `done` holds. The condition is tested before the clock, so one that already
// holds succeeds whatever the limit.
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

// The thread sleeps between events while timers and notifiers still fire, so a processor reading
// around this call holds their work and no polling by the bench.
void idleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Keeps the time of each opening reported. A round compares the count with the one it took
// earlier, so openings from before that do not matter.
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
    std::srand(static_cast<unsigned>(::getpid()));
    // At least one round, so the sorted list is never empty when its front and back are read. Text
    // that is no number gives 0 from atoi, and so 1 here, not the default 20.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int waitSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    const std::string link = "/tmp/kestrova-reconnect-bench-" + std::to_string(::getpid());
    constexpr std::int16_t kPort = 41;

    kestrova::testing::SimProcess sim(KT_SIM_PROGRAM, link);
    QtSerialComponent port;
    port.setPortMap({{kPort, link}});
    port.setCommPort(kPort);
    bool heard = false;
    // Once set, `heard` stays set until a round clears it. input() stands left of the || so that
    // it is called every time, even when `heard` is already true.
    port.setCommHandler([&port, &heard] { heard = !port.input().empty() || heard; });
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
    // The last byte is the XOR of the three after the first: 0x34 ^ 0x34 ^ 0x03 = 0x03.
    const std::string firmwareRequest("\x02\x34\x34\x03\x03", 5);
    for (int round = 0; round < rounds; ++round) {
        // Some traffic first, as an engineer's session has before a cable is pulled.
        heard = false;
        port.output(firmwareRequest);
        // The result is ignored: an unanswered request costs up to 2 s but does not end the bench.
        runUntil([&] { return heard; }, 2000);
        sim.stop();
        // The loss must be noticed before the simulator starts again, or there would be no
        // reopening to time.
        if (!runUntil([&] { return watcher.watching(); }, 5000)) {
            std::fprintf(stderr, "round %d: the loss was not noticed\n", round + 1);
            return 1;
        }
        // The device returns at some moment between two looks, not in step with them.
        idleFor(static_cast<int>(std::rand() % 1000));
        // Counted before the start, so that an opening during sim.start() still counts as this
        // round's.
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
        // Seconds to milliseconds: a link made at 100.000 and a port open at 100.250 give 250 ms.
        latenciesMs.push_back((opens.times.back() - returned) * 1000.0);
    }
    std::vector<double> sorted = latenciesMs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // With 20 rounds this is the mean of sorted[9] and sorted[10]; with 5 it is sorted[2].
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
    // Lets the work that follows the loss die down, so the sample holds only the steady watch.
    idleFor(500);
    const int looksBefore = watcher.looks();
    const double cpuBefore = cpuSeconds();
    idleFor(waitSeconds * 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("waiting %d s for a device that does not return: %.3f processor seconds "
                "(%.3f %% of a core), %d looks\n",
                waitSeconds, cpu, 100.0 * cpu / waitSeconds, watcher.looks() - looksBefore);

    // A USB adapter away: every look reads the devices' stamp, and the port list only when
    // the stamp changes (and for a few looks after). The looks of the same span, back to back.
    const int looks = waitSeconds * 1000 / ReconnectWatcher::kPollMs;
    WatchedPort adapter;
    adapter.number = 33;
    adapter.path = "/dev/ttyUSB0";
    adapter.serialNumber = "A1B2C3";
    ListPacing pacing;
    std::vector<PresentPort> listed;
    int listings = 0;
    const double usbBefore = cpuSeconds();
    // No sleep between looks: the processor time is theirs alone, and is then set against the
    // whole span. 0.06 s of it over 60 s prints as 0.1 %.
    for (int i = 0; i < looks; ++i) {
        const bool pathPresent = ::access(adapter.path.c_str(), F_OK) == 0;
        // The stamp is read only when the adapter needs a port list at all. Between listings
        // `listed` keeps the last result, and the choice below works from that.
        if (NeedsPortList(adapter, pathPresent) && pacing.listNow(SystemDeviceStamp())) {
            listed = ListPresentPorts();
            ++listings;
        }
        (void)ChooseReopen(adapter, listed, pathPresent, {});
    }
    const double usbCpu = cpuSeconds() - usbBefore;
    // All the loop's processor time is charged to the listings, so this is an upper figure: 0.03 s
    // with 3 listings gives 10 ms each.
    const double perList = listings > 0 ? usbCpu / listings * 1000.0 : 0.0;
    std::printf("a USB adapter away for %d s (%d looks, %d port listings of about %.1f ms): "
                "%.3f processor seconds (%.3f %% of a core)\n",
                waitSeconds, looks, listings, perList, usbCpu, 100.0 * usbCpu / waitSeconds);
    // `opens` is declared after `port` and so destroyed first; the port must not be left holding
    // its address.
    port.removeObserver(&opens);
    return 0;
}
