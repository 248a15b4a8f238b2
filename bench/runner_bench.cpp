// Test-run benchmarks. Prints numbers; asserts nothing.
//  1. 1000 exchanges (44 and its response) against kestrova-sim on a pseudo-terminal: the
//     run's total time and per-exchange time, next to the same exchanges made by a bare
//     poll/read/write client, whose time is the simulator's own answer time on this machine.
//     The difference of the medians is the run's overhead per exchange. Then the same
//     exchanges with two measurements each (a number read from the response and the
//     exchange's time, both judged against limits), against the same bare client.
//  2. Memory over 100 000 steps against an in-process device that answers at once: peak
//     resident size after 1 000 and after 100 000 steps, without and with every step's result
//     kept (as --junit keeps them).
// Usage: runner_bench [path to kestrova-sim]    (or --memory-only for the memory figures alone,
//        --exchanges-only [path to kestrova-sim] for the exchanges alone, --step-cost for the
//        engine's own cost of a step with and without measurements)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bare_client.h"
#include "bench_stats.h"
#include "framing/control_chars.h"
#include "framing/frame_builder.h"
#include "instant_device.h"
#include "link/qt_serial_component.h"
#include "runner/script_run.h"

namespace kestrova {
namespace {

constexpr int kExchanges = 1000;
constexpr std::uint64_t kLongRun = 100000;

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

Script parsedScript(const std::string& text) {
    ScriptParse parse = ParseScript(text, "bench.txt");
    if (!parse.script) {
        std::fprintf(stderr, "bench script: %s\n", parse.errors.front().text().c_str());
        std::exit(2);
    }
    return std::move(*parse.script);
}

struct RunOutcome {
    std::vector<double> stepMs;
    RunSummary summary;
    long rssAt1000 = 0;
};

RunOutcome runScript(SerialComponent& comm, const std::string& text, bool keepResults,
                     std::vector<StepResult>* kept = nullptr) {
    RunOutcome outcome;
    ScriptRun run(comm, parsedScript(text));
    QEventLoop loop;
    QObject::connect(&run, &ScriptRun::stepFinished, [&](const StepResult& result) {
        if (result.total <= static_cast<std::uint64_t>(kExchanges)) {
            outcome.stepMs.push_back(result.elapsedMs);
        }
        if (keepResults && kept != nullptr) {
            kept->push_back(result);
        }
        if (result.index == 1000) {
            outcome.rssAt1000 = peakRssKb();
        }
    });
    QObject::connect(&run, &ScriptRun::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (!run.start()) {
        std::fprintf(stderr, "cannot start: %s\n", run.error().c_str());
        return outcome;
    }
    loop.exec();
    outcome.summary = run.summary();
    return outcome;
}

std::string repeatedFirmwareScript(std::uint64_t count) {
    return ";@repeat " + std::to_string(count) + "\n;@expect response <STX>44KT*\n44\n;@end\n";
}

std::string repeatedMeasuringScript(std::uint64_t count) {
    return ";@repeat " + std::to_string(count) +
           "\n;@measure version response \"<STX>44KT-PP {#}*\" 0..100\n"
           ";@measure \"answer time\" time <=1000\n;@expect response <STX>44KT*\n44\n;@end\n";
}

int benchPty(const char* simProgram) {
    QProcess sim;
    sim.start(simProgram, {"--exit-on-stdin-eof"});
    if (!sim.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s\n", simProgram);
        return 2;
    }
    for (int k = 0; k < 100 && !sim.canReadLine(); ++k) {
        sim.waitForReadyRead(100);
    }
    const std::string pty = QString::fromUtf8(sim.readLine()).trimmed().toStdString();

    const std::vector<double> bare = bench::BareExchanges(pty, kExchanges);

    QtSerialComponent port;
    port.setPortMap({{99, pty}});
    port.setCommPort(99);
    port.setSettings("9600,n,8,1");
    if (!port.setPortOpen(true)) {
        std::fprintf(stderr, "cannot open %s: %s\n", pty.c_str(), port.lastError().c_str());
        return 2;
    }
    const RunOutcome run = runScript(port, repeatedFirmwareScript(kExchanges), false);
    const RunOutcome measuring = runScript(port, repeatedMeasuringScript(kExchanges), false);
    port.setPortOpen(false);
    sim.closeWriteChannel();
    sim.waitForFinished(5000);

    const double runMedian = percentile(run.stepMs, 0.5);
    const double bareMedian = percentile(bare, 0.5);
    std::printf("1000 exchanges (44 + response) against kestrova-sim on a pseudo-terminal\n");
    std::printf("  run: %llu passed, %llu failed, total %.0f ms\n",
                static_cast<unsigned long long>(run.summary.counts.passed),
                static_cast<unsigned long long>(run.summary.counts.failed), run.summary.elapsedMs);
    std::printf("  per exchange, run:         median %.2f ms, p90 %.2f ms, max %.2f ms\n",
                runMedian, percentile(run.stepMs, 0.9), percentile(run.stepMs, 1.0));
    std::printf("  per exchange, bare client: median %.2f ms, p90 %.2f ms (the simulator's "
                "own answer time)\n",
                bareMedian, percentile(bare, 0.9));
    std::printf("  overhead of the run per exchange: median %.2f ms\n", runMedian - bareMedian);
    const double measuringMedian = percentile(measuring.stepMs, 0.5);
    std::printf("  with two measurements a step: %llu passed, %llu failed, total %.0f ms\n",
                static_cast<unsigned long long>(measuring.summary.counts.passed),
                static_cast<unsigned long long>(measuring.summary.counts.failed),
                measuring.summary.elapsedMs);
    std::printf("  per exchange, measuring run: median %.2f ms, p90 %.2f ms, max %.2f ms\n",
                measuringMedian, percentile(measuring.stepMs, 0.9),
                percentile(measuring.stepMs, 1.0));
    std::printf("  overhead of the measuring run per exchange: median %.2f ms (%.2f ms over the "
                "run without measurements)\n",
                measuringMedian - bareMedian, measuringMedian - runMedian);
    return 0;
}

void benchMemory() {
    std::printf("%llu steps against an in-process device that answers at once\n",
                static_cast<unsigned long long>(kLongRun));
    for (const bool keep : {false, true}) {
        InstantDevice device;
        device.setPortOpen(true);
        std::vector<StepResult> kept;
        QElapsedTimer clock;
        clock.start();
        const RunOutcome run = runScript(device, repeatedFirmwareScript(kLongRun), keep, &kept);
        std::printf("  %s: %llu passed in %.1f s; peak RSS %ld kB after 1 000 steps, %ld kB "
                    "after %llu\n",
                    keep ? "results kept (as --junit)" : "results not kept",
                    static_cast<unsigned long long>(run.summary.counts.passed),
                    static_cast<double>(clock.elapsed()) / 1000.0, run.rssAt1000, peakRssKb(),
                    static_cast<unsigned long long>(kLongRun));
    }
}

// The engine's own cost of a step, with and without measurements, against a device that
// answers at once: what the measurements add where no device's time hides it.
void benchStepCost() {
    constexpr std::uint64_t kSteps = 20000;
    std::printf("%llu steps against an in-process device that answers at once\n",
                static_cast<unsigned long long>(kSteps));
    for (const bool measuring : {false, true, false, true}) {
        InstantDevice device;
        device.setPortOpen(true);
        QElapsedTimer clock;
        clock.start();
        const RunOutcome run = runScript(
            device, measuring ? repeatedMeasuringScript(kSteps) : repeatedFirmwareScript(kSteps),
            false);
        std::printf("  %s: %llu passed, %.1f us a step\n",
                    measuring ? "two measurements a step" : "no measurement        ",
                    static_cast<unsigned long long>(run.summary.counts.passed),
                    static_cast<double>(clock.nsecsElapsed()) / 1000.0 /
                        static_cast<double>(kSteps));
    }
}

} // namespace
} // namespace kestrova

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--memory-only") {
        QCoreApplication app(argc, argv);
        kestrova::benchMemory();
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--step-cost") {
        QCoreApplication app(argc, argv);
        kestrova::benchStepCost();
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--exchanges-only") {
        QCoreApplication app(argc, argv);
        return kestrova::benchPty(argc > 2 ? argv[2] : KT_SIM_PROGRAM);
    }
    QCoreApplication app(argc, argv);
    const char* simProgram = argc > 1 ? argv[1] : KT_SIM_PROGRAM;
    // Memory first: the peak of the first run is then not the pseudo-terminal run's.
    kestrova::benchMemory();
    return kestrova::benchPty(simProgram);
}
