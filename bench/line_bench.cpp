// Many devices at once: the same script of 200 exchanges (44 and its response) run by
// kestrova-tester on 1 and on 8 simulated PIN-pads, each kestrova-sim on a pseudo-terminal of
// its own. Prints the tester's wall time, processor time and peak resident size for each, the
// ratio of the two wall times, and the time per exchange next to bare poll/read/write clients
// making the same exchanges on as many devices at once (one thread each). Asserts nothing.
// Usage: line_bench [steps] [devices...]     (default: 200 1 8)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../tests/support/sim_process.h"
#include "bare_client.h"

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

// Runs a program with its output thrown away; its own processor time and peak size.
ProgramRun runProgram(std::vector<std::string> args) {
    ProgramRun run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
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

// Every test case's time in a JUnit report, in milliseconds.
std::vector<double> caseTimesMs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

void benchDevices(const Bench& bench, int devices, double& oneWall) {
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
    std::vector<std::string> args{bench.tester, "--run",   bench.folder + "/steps.txt",
                                  "--settings", bench.folder + "/none.INI", "--junit", report};
    std::vector<std::string> oneStep{bench.tester, "--run", bench.folder + "/one.txt",
                                     "--settings", bench.folder + "/none.INI"};
    for (const auto& sim : sims) {
        args.push_back("--port");
        args.push_back(sim->link());
        oneStep.push_back("--port");
        oneStep.push_back(sim->link());
    }
    // The program's start, the opens and one exchange, to take out of the per-exchange time.
    const ProgramRun start = runProgram(oneStep);
    const ProgramRun run = runProgram(args);
    if (devices == 1) {
        oneWall = run.wallS;
    }
    const double perExchange = (run.wallS - start.wallS) * 1000.0 / (bench.steps - 1);
    const double barePer = bareWall * 1000.0 / bench.steps;
    std::printf("%d device%s, %d exchanges each (exit %d)\n", devices, devices == 1 ? "" : "s",
                bench.steps, run.exitCode);
    std::printf("  kestrova-tester: wall %.2f s, processor %.2f s, peak RSS %ld kB\n", run.wallS,
                run.cpuS, run.peakRssKb);
    std::printf("  start-up and one exchange: wall %.2f s\n", start.wallS);
    const double stepMedian = median(caseTimesMs(report));
    ::unlink(report.c_str());
    std::printf("  per exchange, mean from the wall times: tester %.2f ms, bare clients %.2f ms; "
                "overhead %.2f ms\n",
                perExchange, barePer, perExchange - barePer);
    std::printf("  per exchange, median: tester's steps %.2f ms, bare clients %.2f ms; overhead "
                "%.2f ms\n",
                stepMedian, median(bareAll), stepMedian - median(bareAll));
    if (devices != 1 && oneWall > 0.0) {
        std::printf("  wall time against one device: %.2fx\n", run.wallS / oneWall);
    }
}

} // namespace
} // namespace kestrova

int main(int argc, char** argv) {
    kestrova::Bench bench;
    bench.tester = KT_TESTER_PROGRAM;
    bench.sim = KT_SIM_PROGRAM;
    if (argc > 1) {
        bench.steps = std::max(2, std::atoi(argv[1]));
    }
    std::vector<int> counts;
    for (int k = 2; k < argc; ++k) {
        counts.push_back(std::max(1, std::atoi(argv[k])));
    }
    if (counts.empty()) {
        counts = {1, 8};
    }
    char folder[] = "/tmp/kt-line-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return 2;
    }
    bench.folder = folder;
    kestrova::writeText(bench.folder + "/none.INI", "");
    kestrova::writeText(bench.folder + "/steps.txt",
                        ";@repeat " + std::to_string(bench.steps) +
                            "\n;@expect response <STX>44KT-PP*\n44\n;@end\n");
    kestrova::writeText(bench.folder + "/one.txt", ";@expect response <STX>44KT-PP*\n44\n");
    double oneWall = 0.0;
    for (const int devices : counts) {
        kestrova::benchDevices(bench, devices, oneWall);
    }
    for (const char* name : {"/none.INI", "/steps.txt", "/one.txt"}) {
        ::unlink((bench.folder + name).c_str());
    }
    ::rmdir(folder);
    return 0;
}
