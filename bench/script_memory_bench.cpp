// Memory of test runs on large scripts. Prints numbers; asserts nothing.
//  1. A 10 MB script of "44" lines (2.6 million steps) and a script that repeats one "44"
//     a million times, each checked and run to the end against an in-process device that
//     answers at once with its ACK (no quiet time: a step passes on the ACK): the time and the peak resident size after the check and after the run.
//     Each in a process of its own, so one peak does not hide the other.
//  2. The program itself checking the 10 MB script (kestrova-tester --run, then a port that
//     does not exist): its peak resident size.
// Usage: script_memory_bench [path to kestrova-tester]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include "instant_device.h"
#include "runner/script_run.h"

namespace kestrova {
namespace {

constexpr std::size_t kScriptBytes = 10 * 1024 * 1024;

void writeScripts(const QString& folder) {
    // Written line by line: the parent's own peak is inherited by the programs it starts.
    std::ofstream lines((folder + "/lines.txt").toStdString(), std::ios::binary);
    std::size_t written = 0;
    lines << ";@quiet 0\r\n";
    for (written = 11; written < kScriptBytes; written += 4) {
        lines << "44\r\n";
    }
    std::ofstream repeat((folder + "/repeat.txt").toStdString(), std::ios::binary);
    repeat << ";@quiet 0\r\n;@repeat 1000000\r\n44\r\n;@end\r\n";
}

// One script in this process: checked, then run to the end.
int runOne(const std::string& path) {
    const long before = peakResidentKb();
    QElapsedTimer clock;
    clock.start();
    ScriptParse parse = ReadScriptFile(path);
    if (!parse.script) {
        std::fprintf(stderr, "%s\n", parse.errors.front().text().c_str());
        return 2;
    }
    const double checkSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const long afterCheck = peakResidentKb();
    InstantDevice device(true);
    device.setPortOpen(true);
    ScriptRun run(device, std::move(*parse.script));
    QEventLoop loop;
    QObject::connect(&run, &ScriptRun::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    clock.restart();
    if (!run.start()) {
        std::fprintf(stderr, "cannot start: %s\n", run.error().c_str());
        return 2;
    }
    loop.exec();
    std::printf("  %-28s %8llu steps passed; check %.1f s, run %.1f s; peak RSS %ld kB at "
                "start, %ld kB after the check, %ld kB after the run\n",
                path.substr(path.find_last_of('/') + 1).c_str(),
                static_cast<unsigned long long>(run.summary().counts.passed), checkSeconds,
                static_cast<double>(clock.elapsed()) / 1000.0, before, afterCheck, peakResidentKb());
    return run.summary().counts.failed == 0 ? 0 : 1;
}

void programCheck(const QString& tester, const QString& folder) {
    std::ofstream((folder + "/none.INI").toStdString());
    QProcess program;
    QElapsedTimer clock;
    clock.start();
    program.start(tester, {"--run", folder + "/lines.txt", "--port", folder + "/no-such-port",
                           "--settings", folder + "/none.INI"});
    program.waitForFinished(-1);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("  kestrova-tester checking lines.txt (then the port fails): exit %d after "
                "%.1f s, peak RSS %ld kB (this bench's own peak before it: %ld kB)\n",
                program.exitCode(), static_cast<double>(clock.elapsed()) / 1000.0,
                usage.ru_maxrss, peakRssKb());
}

} // namespace
} // namespace kestrova

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--one") {
        return kestrova::runOne(argv[2]);
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 2;
    }
    kestrova::writeScripts(folder.path());
    std::printf("Large scripts against an in-process device that answers at once\n");
    const QString tester = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(KT_TESTER_PROGRAM);
    // First, so the peak of the children waited for is the program's.
    kestrova::programCheck(tester, folder.path());
    for (const char* name : {"lines.txt", "repeat.txt"}) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(QCoreApplication::applicationFilePath(),
                  {"--one", folder.filePath(QString::fromLatin1(name))});
        one.waitForFinished(-1);
    }
    return 0;
}
