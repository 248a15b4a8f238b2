// The terminal pane under the receive handler's pattern: one append per line, events run
// between appends. Prints the total time, the time per line near 10 000 and near 100 000
// lines, the peak memory, and the time of one append of the same text for comparison.
//
//   QT_QPA_PLATFORM=offscreen ./pane_append_bench [lines] [flush interval ms]
//
// An interval of 0 puts every line on the screen at the next turn of the event loop, which
// shows what batching saves.
//
//   QT_QPA_PLATFORM=offscreen ./pane_append_bench [lines] [interval ms] [log folder]
//
// With a log folder, the same run is also timed with the session log on (a new log and wire
// trace in that folder each time), alternating off and on three times, and the ratio of the best
// of each is printed.
#include "app/mainwindow/session_log.h"
#include "app/mainwindow/terminal_pane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// About 60 characters, as a received frame line looks in the pane.
std::string lineFor(int i) {
    std::string line = "Rcvd <--  <STX>44KT-PP 01.02.03 " + std::to_string(i) + "<ETX>";
    line.resize(58, '.');
    return line + "\r\n";
}

// Prompts nobody answers: the bench expects no failure to report.
class SilentPrompts : public kestrova::MessagePrompts {
public:
    kestrova::PromptAnswer message(const std::string& text, const std::string&,
                                   kestrova::PromptButtons, kestrova::PromptIcon) override {
        std::fprintf(stderr, "unexpected message: %s\n", text.c_str());
        return kestrova::PromptAnswer::Ok;
    }
    void beep() override {}
};

// One append per line with events between, as the receive handler does; seconds in all,
// until the screen and (when on) the log have everything.
double timedRun(const std::vector<std::string>& text, int intervalMs, const char* logFolder) {
    kestrova::TerminalPane pane(nullptr, intervalMs);
    SilentPrompts prompts;
    kestrova::SessionLog log(pane, prompts);
    pane.widget()->resize(800, 400);
    pane.widget()->show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    if (logFolder != nullptr) {
        log.start({logFolder, true});
    }
    for (const std::string& line : text) {
        pane.append(line);
        QCoreApplication::processEvents();
    }
    pane.flush();
    QCoreApplication::processEvents();
    log.stop();
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int intervalMs = argc > 2 ? std::atoi(argv[2]) : 25;
    constexpr int kWindow = 1000; // lines per rate sample

    std::vector<std::string> text;
    text.reserve(static_cast<std::size_t>(lines));
    std::size_t bytes = 0;
    for (int i = 0; i < lines; ++i) {
        text.push_back(lineFor(i));
        bytes += text.back().size();
    }
    const long rssBefore = peakRssKb();

    double perLineAt10k = 0;
    double perLineAtEnd = 0;
    double total = 0;
    {
        kestrova::TerminalPane pane(nullptr, intervalMs);
        pane.widget()->resize(800, 400);
        pane.widget()->show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        qint64 sampleStart = 0;
        for (int i = 0; i < lines; ++i) {
            if (i % kWindow == 0) {
                sampleStart = clock.nsecsElapsed();
            }
            pane.append(text[static_cast<std::size_t>(i)]);
            QCoreApplication::processEvents();
            const int done = i + 1;
            if (done % kWindow == 0) {
                const double perLine = (clock.nsecsElapsed() - sampleStart) / 1e3 / kWindow;
                if (done == 10000) {
                    perLineAt10k = perLine;
                }
                perLineAtEnd = perLine;
            }
        }
        pane.flush();
        QCoreApplication::processEvents();
        total = clock.nsecsElapsed() / 1e9;
        if (pane.text().size() != bytes) {
            std::fprintf(stderr, "log size %zu, expected %zu\n", pane.text().size(), bytes);
            return 1;
        }
    }
    const long rssAfterIncremental = peakRssKb();

    double single = 0;
    {
        std::string all;
        all.reserve(bytes);
        for (const std::string& t : text) {
            all += t;
        }
        kestrova::TerminalPane pane;
        pane.widget()->resize(800, 400);
        pane.widget()->show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        pane.append(all);
        pane.flush();
        QCoreApplication::processEvents();
        single = clock.nsecsElapsed() / 1e9;
    }

    std::printf("lines                        %d (%zu bytes), flush every %d ms\n", lines, bytes,
                intervalMs);
    std::printf("one append per line, total   %.2f s\n", total);
    std::printf("per line near 10 000         %.1f us\n", perLineAt10k);
    std::printf("per line near %-6d         %.1f us (%.2fx)\n", lines, perLineAtEnd,
                perLineAt10k > 0 ? perLineAtEnd / perLineAt10k : 0.0);
    std::printf("peak memory                  %ld MB (text alone %ld MB before)\n",
                rssAfterIncremental / 1024, rssBefore / 1024);
    std::printf("one append of everything     %.2f s\n", single);
    std::printf("ratio per-line / single      %.1f\n", single > 0 ? total / single : 0.0);

    if (argc > 3) {
        double off = 1e9;
        double on = 1e9;
        for (int round = 0; round < 3; ++round) {
            off = std::min(off, timedRun(text, intervalMs, nullptr));
            on = std::min(on, timedRun(text, intervalMs, argv[3]));
        }
        std::printf("session log off, best of 3   %.2f s\n", off);
        std::printf("session log on, best of 3    %.2f s\n", on);
        std::printf("ratio on / off               %.2f\n", off > 0 ? on / off : 0.0);
    }
    return 0;
}
