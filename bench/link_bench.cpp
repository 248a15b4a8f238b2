// Link benchmarks on a pseudo-terminal (the far end plays the device):
//  1. time from the last byte of a response to its decoded line in the terminal;
//  2. processor use with the port open and idle.
// Prints numbers; asserts nothing.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_link_support.h"
#include "framing/frame_builder.h"
#include "link/link_context.h"
#include "link/qt_event_pump.h"
#include "link/qt_serial_component.h"
#include "link/receive_handler.h"

namespace kestrova {
namespace {

// Timestamps, on one clock, of the decoded line reaching the sink and of the first event
// pass after it (when a window would repaint and show it).
struct Marks {
    QElapsedTimer clock;
    double decodedAt = -1;
    double shownAt = -1;
};

class StringSink : public TerminalSink {
public:
    explicit StringSink(Marks& marks) : marks_(marks) {}
    void append(std::string_view piece) override {
        text_ += piece;
        if (piece.rfind("Decoded response -> ", 0) == 0 && marks_.decodedAt < 0) {
            marks_.decodedAt = static_cast<double>(marks_.clock.nsecsElapsed()) / 1e6;
        }
    }
    void setText(std::string_view text) override { text_ = text; }
    void clear() override { text_.clear(); }
    std::string text() const override { return text_; }

private:
    Marks& marks_;
    std::string text_;
};

class MarkingPump : public QtEventPump {
public:
    explicit MarkingPump(Marks& marks) : marks_(marks) {}
    void processEvents() override {
        if (marks_.decodedAt >= 0 && marks_.shownAt < 0) {
            marks_.shownAt = static_cast<double>(marks_.clock.nsecsElapsed()) / 1e6;
        }
        QtEventPump::processEvents();
    }

private:
    Marks& marks_;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A real event loop for `ms`: it sleeps until something happens, as the program's does.
void runEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Stats {
    double min, median, max;
};

Stats statsOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

int run() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("pseudo-terminal");
        return 1;
    }
    const std::string slave = ::ptsname(master);

    QtSerialComponent port;
    if (!OpenBenchPort(port, slave)) {
        return 1;
    }

    WindowState state;
    Marks marks;
    StringSink terminal(marks);
    MarkingPump pump(marks);
    SilentPrompts prompts;
    NoWindow window;
    LinkContext link{state, port, terminal, pump, prompts, window, nullptr};
    AttachReceiveHandler(link);
    marks.clock.start();

    std::string response = "\x02"
                           "44KT-PP 01.02.03\x03";
    AddLRC(response);

    struct Scenario {
        const char* name;
        bool ackFirst; // the ACK 30 ms ahead of the response, as a device sends them
    };
    const Scenario scenarios[] = {{"response alone", false},
                                  {"ACK, then response 30 ms later", true}};
    constexpr int kRounds = 15;
    for (const Scenario& scenario : scenarios) {
        std::vector<double> toSink;
        std::vector<double> toShown;
        for (int round = 0; round < kRounds; ++round) {
            marks.decodedAt = -1;
            marks.shownAt = -1;
            std::atomic<double> lastByte{-1};
            // The device writes from its own thread, so its timing does not depend on when
            // our thread processes events.
            std::thread device([&] {
                if (scenario.ackFirst) {
                    (void)!::write(master, "\x06", 1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                }
                (void)!::write(master, response.data(), response.size());
                lastByte = static_cast<double>(marks.clock.nsecsElapsed()) / 1e6;
            });
            runEvents(1200); // both passes end well within this
            device.join();
            if (marks.decodedAt < 0 || marks.shownAt < 0) {
                std::fprintf(stderr, "round %d: no decoded line\n", round);
                return 1;
            }
            toSink.push_back(marks.decodedAt - lastByte.load());
            toShown.push_back(marks.shownAt - lastByte.load());
            ::tcflush(master, TCIFLUSH);
        }
        const Stats sink = statsOf(toSink);
        const Stats shown = statsOf(toShown);
        std::printf("%s, last byte ->\n  decoded line in the sink:      min %.1f, median %.1f, "
                    "max %.1f ms\n  next event pass (repaint):     min %.1f, median %.1f, "
                    "max %.1f ms   (%d rounds)\n",
                    scenario.name, sink.min, sink.median, sink.max, shown.min, shown.median,
                    shown.max, kRounds);
    }

    constexpr int kIdleMs = 10000;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEvents(kIdleMs);
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("idle with the port open: %.3f s CPU over %.1f s = %.2f%% of a core\n", cpu,
                static_cast<double>(wall.elapsed()) / 1000.0,
                100.0 * cpu / (static_cast<double>(wall.elapsed()) / 1000.0));

    port.setPortOpen(false);
    ::close(master);
    return 0;
}

} // namespace
} // namespace kestrova

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return kestrova::run();
}
