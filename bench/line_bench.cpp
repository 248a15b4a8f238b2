// Many devices at once: the same script of 200 exchanges (44 and its response) run by
// kestrova-tester on 1 and on 8 simulated PIN-pads, each kestrova-sim on a pseudo-terminal of
// its own. Prints the tester's wall time, processor time and peak resident size for each, the
// ratio of the two wall times, and the time per exchange next to bare poll/read/write clients
// making the same exchanges on as many devices at once (one thread each). Asserts nothing.
// With --store the tester keeps its runs in a results store (bench/line_store.h), up or taken
// away during the run, and the figures are printed for each store in turn.
// Usage: line_bench [steps] [devices...] [--store MODE]...     (default: 200 1 8, no store)
//        MODE: none, sqlite, sqlite-locked, postgres, postgres-stopped, or all of them

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "../tests/support/sim_process.h"
#include "bare_client.h"
#include "line_store.h"

extern char** environ;

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;

struct ProgramRun {
    int exitCode = -1;
    double wallS = 0.0;
    double cpuS = 0.0;
    long peakRssKb = 0;
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs a program with its output thrown away and its errors in `errors`; its own processor
// time and peak size. `meanwhile` is called once it has started.
ProgramRun runProgram(std::vector<std::string> args, const std::string& errors = "/dev/null",
                      const std::function<void(pid_t, Clock::time_point)>& meanwhile = {}) {
    ProgramRun run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (meanwhile) {
        meanwhile(pid, start);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.wallS = std::chrono::duration<double>(Clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuS = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakRssKb = usage.ru_maxrss;
    return run;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every test case's time in a JUnit report, in milliseconds.
std::vector<double> caseTimesMs(const std::string& text) {
    std::vector<double> times;
    const std::string mark = "<testcase ";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const std::size_t time = text.find(" time=\"", at);
        if (time != std::string::npos) {
            times.push_back(std::atof(text.c_str() + time + 7) * 1000.0);
        }
    }
    return times;
}

// The report's line on the results store (its first suite's property), the XML escapes undone.
std::string storeLine(const std::string& report) {
    const std::string mark = "name=\"results-store\" value=\"";
    const std::size_t at = report.find(mark);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + mark.size();
    const std::string escaped = report.substr(from, report.find('"', from) - from);
    std::string line;
    for (std::size_t k = 0; k < escaped.size(); ++k) {
        bool replaced = false;
        for (const auto& [entity, c] : {std::pair{"&amp;", '&'}, std::pair{"&lt;", '<'},
                                        std::pair{"&gt;", '>'}, std::pair{"&quot;", '"'},
                                        std::pair{"&apos;", '\''}}) {
            if (escaped.compare(k, std::strlen(entity), entity) == 0) {
                line += c;
                k += std::strlen(entity) - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            line += escaped[k];
        }
    }
    return line;
}

// The count in front of "rows WORDS" in the store's line ("12 rows waiting in the spool");
// 0 when the line has no such part.
unsigned long long rowsBefore(const std::string& line, const std::string& words) {
    for (const char* noun : {" rows ", " row "}) {
        const std::size_t at = line.find(noun + words);
        if (at == std::string::npos) {
            continue;
        }
        std::size_t digits = at;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1])) != 0) {
            --digits;
        }
        return std::strtoull(line.c_str() + digits, nullptr, 10);
    }
    return 0;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Bench {
    std::string folder;
    std::string tester;
    std::string sim;
    int steps = 200;
};

// One line of the closing summary.
struct Measured {
    std::string store;
    int devices = 0;
    double wallS = 0.0;
    double ratio = 0.0;
    double medianOverheadMs = 0.0;
    unsigned long long stored = 0;
    unsigned long long spooled = 0;
};

Measured benchDevices(const Bench& bench, int devices, bench::LineStore* store, double& oneWall) {
    std::vector<std::unique_ptr<testing::SimProcess>> sims;
    for (int k = 0; k < devices; ++k) {
        sims.push_back(std::make_unique<testing::SimProcess>(
            bench.sim, bench.folder + "/pad" + std::to_string(k)));
        if (!sims.back()->start()) {
            std::fprintf(stderr, "cannot start %s\n", bench.sim.c_str());
            std::exit(2);
        }
    }
    // The bare clients first, one thread per device, as the devices answer on this machine now.
    std::vector<std::vector<double>> bare(static_cast<std::size_t>(devices));
    const Clock::time_point bareStart = Clock::now();
    std::vector<std::thread> threads;
    for (int k = 0; k < devices; ++k) {
        threads.emplace_back([&, k] {
            bare[static_cast<std::size_t>(k)] =
                bench::BareExchanges(sims[static_cast<std::size_t>(k)]->link(), bench.steps);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double bareWall = std::chrono::duration<double>(Clock::now() - bareStart).count();
    std::vector<double> bareAll;
    for (const auto& times : bare) {
        bareAll.insert(bareAll.end(), times.begin(), times.end());
    }

    const std::string report = bench.folder + "/report.xml";
    const std::string errors = bench.folder + "/tester.err";
    std::vector<std::string> args{bench.tester, "--run",   bench.folder + "/steps.txt",
                                  "--settings", bench.folder + "/none.INI", "--junit", report};
    std::vector<std::string> oneStep{bench.tester, "--run", bench.folder + "/one.txt",
                                     "--settings", bench.folder + "/none.INI"};
    bench::LineTarget target;
    if (store != nullptr) {
        target = store->freshTarget();
        args.insert(args.end(), {"--results", target.target});
        oneStep.insert(oneStep.end(), {"--results", store->freshTarget().target});
        // The end's wait for a database that is away is the user's to choose, not the
        // exchanges' cost: the rows stay in the spool.
        if (bench::storeIsTakenDown(store->mode())) {
            args.insert(args.end(), {"--results-wait", "0"});
        }
    }
    for (const auto& sim : sims) {
        args.push_back("--port");
        args.push_back(sim->link());
        oneStep.push_back("--port");
        oneStep.push_back(sim->link());
    }
    // The program's start, the opens and one exchange, to take out of the per-exchange time.
    const ProgramRun start = runProgram(oneStep);
    double takenDownAt = 0.0;
    const ProgramRun run =
        runProgram(args, errors, [&](pid_t tester, Clock::time_point started) {
            if (store != nullptr) {
                takenDownAt = store->takeDownOnceWriting(target, tester, started);
            }
        });
    if (store != nullptr) {
        store->bringBack();
    }
    if (devices == 1) {
        oneWall = run.wallS;
    }
    const double perExchange = (run.wallS - start.wallS) * 1000.0 / (bench.steps - 1);
    const double barePer = bareWall * 1000.0 / bench.steps;
    std::printf("%d device%s, %d exchanges each (exit %d)\n", devices, devices == 1 ? "" : "s",
                bench.steps, run.exitCode);
    if (run.exitCode != 0) {
        std::printf("  its errors: %s\n", readText(errors).c_str());
    }
    std::printf("  kestrova-tester: wall %.2f s, processor %.2f s, peak RSS %ld kB\n", run.wallS,
                run.cpuS, run.peakRssKb);
    std::printf("  start-up and one exchange: wall %.2f s\n", start.wallS);
    const std::string reportText = readText(report);
    const double stepMedian = median(caseTimesMs(reportText));
    ::unlink(report.c_str());
    std::printf("  per exchange, mean from the wall times: tester %.2f ms, bare clients %.2f ms; "
                "overhead %.2f ms\n",
                perExchange, barePer, perExchange - barePer);
    std::printf("  per exchange, median: tester's steps %.2f ms, bare clients %.2f ms; overhead "
                "%.2f ms\n",
                stepMedian, median(bareAll), stepMedian - median(bareAll));
    Measured measured;
    measured.devices = devices;
    measured.wallS = run.wallS;
    measured.medianOverheadMs = stepMedian - median(bareAll);
    if (devices != 1 && oneWall > 0.0) {
        measured.ratio = run.wallS / oneWall;
        std::printf("  wall time against one device: %.2fx\n", measured.ratio);
    }
    if (store != nullptr) {
        if (takenDownAt < 0.0) {
            std::printf("  the database was NOT taken away (the run's first row never came)\n");
        } else if (bench::storeIsTakenDown(store->mode())) {
            std::printf("  database taken away %.2f s after the tester's start\n", takenDownAt);
        }
        const std::string line = storeLine(reportText);
        measured.stored = rowsBefore(line, "stored");
        measured.spooled = rowsBefore(line, "waiting in the spool");
        std::printf("  %s\n", line.c_str());
    }
    return measured;
}

// Every count of devices on one store (or none); the store's figures for the summary.
std::vector<Measured> benchStore(const Bench& bench, const bench::StoreModeName& mode,
                                 const std::vector<int>& counts) {
    std::printf("== %s\n", mode.caption);
    std::unique_ptr<bench::LineStore> store;
    if (mode.mode != bench::StoreMode::None) {
        store = std::make_unique<bench::LineStore>(mode.mode, bench.folder);
        if (!store->skipReason().empty()) {
            std::printf("not measured: %s\n", store->skipReason().c_str());
            return {};
        }
    }
    double oneWall = 0.0;
    std::vector<Measured> figures;
    for (const int devices : counts) {
        figures.push_back(benchDevices(bench, devices, store.get(), oneWall));
        figures.back().store = mode.word;
    }
    return figures;
}

} // namespace
} // namespace kestrova

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kestrova::Bench bench;
    bench.tester = KT_TESTER_PROGRAM;
    bench.sim = KT_SIM_PROGRAM;
    std::vector<int> counts;
    std::vector<const kestrova::bench::StoreModeName*> modes;
    bool stepsGiven = false;
    for (int k = 1; k < argc; ++k) {
        const std::string word = argv[k];
        if (word == "--store" && k + 1 < argc) {
            const std::string mode = argv[++k];
            if (mode == "all") {
                for (const auto& name : kestrova::bench::storeModeNames()) {
                    modes.push_back(&name);
                }
            } else if (const auto* name = kestrova::bench::findStoreMode(mode)) {
                modes.push_back(name);
            } else {
                std::fprintf(stderr, "no store mode %s\n", mode.c_str());
                return 2;
            }
        } else if (!stepsGiven) {
            bench.steps = std::max(2, std::atoi(argv[k]));
            stepsGiven = true;
        } else {
            counts.push_back(std::max(1, std::atoi(argv[k])));
        }
    }
    if (counts.empty()) {
        counts = {1, 8};
    }
    if (modes.empty()) {
        modes.push_back(kestrova::bench::findStoreMode("none"));
    }
    char folder[] = "/tmp/kt-line-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return 2;
    }
    bench.folder = folder;
    // Never the user's own spool.
    ::setenv("KESTROVA_RESULTS_SPOOL", (bench.folder + "/spool").c_str(), 1);
    kestrova::writeText(bench.folder + "/none.INI", "");
    kestrova::writeText(bench.folder + "/steps.txt",
                        ";@repeat " + std::to_string(bench.steps) +
                            "\n;@expect response <STX>44KT-PP*\n44\n;@end\n");
    kestrova::writeText(bench.folder + "/one.txt", ";@expect response <STX>44KT-PP*\n44\n");
    std::vector<kestrova::Measured> figures;
    for (const auto* mode : modes) {
        const auto measured = kestrova::benchStore(bench, *mode, counts);
        figures.insert(figures.end(), measured.begin(), measured.end());
    }
    std::printf("\n%-17s %7s %8s %6s %16s %7s %8s\n", "store", "devices", "wall s", "ratio",
                "median overhead", "stored", "spooled");
    for (const kestrova::Measured& m : figures) {
        const std::string ratio = m.ratio > 0.0 ? std::to_string(m.ratio).substr(0, 4) + "x" : "-";
        std::printf("%-17s %7d %8.2f %6s %13.2f ms %7llu %8llu\n", m.store.c_str(), m.devices,
                    m.wallS, ratio.c_str(), m.medianOverheadMs, m.stored, m.spooled);
    }
    std::error_code ignored;
    std::filesystem::remove_all(bench.folder, ignored);
    return 0;
}
