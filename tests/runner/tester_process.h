#pragma once

// The real programs for end-to-end runs: kestrova-sim on pseudo-terminals and kestrova-tester
// started as a user would, with a settings file of the test's own.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

#include "qt_test_support.h"

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)

namespace kestrova::testing {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// A station's unit script: the unit tells its firmware and its serial, then one command.
inline constexpr const char* kStationUnitScript = ";@capture firmware response <STX>44{*}<ETX>\n"
                                                  "44\n"
                                                  ";@capture serial decoded *DSN=\"{*}\"\n"
                                                  "99\n"
                                                  ";@expect response <STX>72*\n"
                                                  "72\n";

// What a running program has printed so far, on either output.
class Printed {
public:
    explicit Printed(QProcess& program) : program_(program) {}

    // Until `text` has been printed `times` times in all, on either output (false after
    // `limitMs`).
    bool wait(const QString& text, int times = 1, int limitMs = 60000) {
        return RunEventsUntil(
            [&] {
                take();
                return out.count(text) + err.count(text) >= times;
            },
            limitMs);
    }
    // Whatever came since.
    void take() {
        out += QString::fromUtf8(program_.readAllStandardOutput());
        err += QString::fromUtf8(program_.readAllStandardError());
    }

    QString out;
    QString err;

private:
    QProcess& program_;
};

class TesterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override {
        for (const auto& sim : sims) {
            endSim(*sim);
        }
    }

    // Ends a simulator the way its parent's end would: its standard input closes.
    static void endSim(QProcess& sim) {
        if (sim.state() != QProcess::NotRunning) {
            sim.closeWriteChannel(); // --exit-on-stdin-eof
            if (!sim.waitForFinished(5000)) {
                sim.kill();
                sim.waitForFinished(5000);
            }
        }
    }

    // Starts a kestrova-sim and returns its pseudo-terminal's path (empty when it did not start).
    QString startSim(QStringList args = {}) {
        args << "--exit-on-stdin-eof";
        sims.push_back(std::make_unique<QProcess>());
        QProcess& started = *sims.back();
        started.start(KT_SIM_PROGRAM, args);
        if (!started.waitForStarted(5000)) {
            return {};
        }
        for (int k = 0; k < 100 && !started.canReadLine(); ++k) {
            started.waitForReadyRead(100);
        }
        return QString::fromUtf8(started.readLine()).trimmed();
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    void startTester(QProcess& tester, const QStringList& args) {
        QStringList all = args;
        // A settings file of the test's own, so the one beside the program is never read (a
        // report reads none).
        if (!all.contains("--settings") && !all.contains("--report")) {
            all << "--settings" << writeFile("none.INI", "");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("QT_QPA_PLATFORM"); // no display needed: nothing may ask for one
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("XDG_RUNTIME_DIR"); // as in a CI job or over SSH
        tester.setProcessEnvironment(environment);
        tester.start(KT_TESTER_PROGRAM, all);
        ASSERT_TRUE(tester.waitForStarted(5000));
    }

    Outcome runTester(const QStringList& args) {
        QProcess tester;
        startTester(tester, args);
        return outcomeOf(tester);
    }

    // How a started program ended, with all it printed (waits up to a minute).
    static Outcome outcomeOf(QProcess& tester) {
        Outcome outcome;
        if (!tester.waitForFinished(60000)) {
            tester.kill();
            tester.waitForFinished(5000);
            return outcome;
        }
        outcome.exitCode = tester.exitStatus() == QProcess::NormalExit ? tester.exitCode() : -1;
        outcome.out = QString::fromUtf8(tester.readAllStandardOutput());
        outcome.err = QString::fromUtf8(tester.readAllStandardError());
        return outcome;
    }

    // What the program printed until it printed `text` (or 30 s went by, or it ended).
    static QString readUntil(QProcess& tester, const QString& text) {
        QString out;
        for (int k = 0; k < 300 && !out.contains(text); ++k) {
            tester.waitForReadyRead(100);
            out += QString::fromUtf8(tester.readAllStandardOutput());
        }
        return out;
    }

    static int countCases(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return -1;
        }
        QXmlStreamReader reader(&file);
        int cases = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            cases += reader.isStartElement() && reader.name() == u"testcase" ? 1 : 0;
        }
        return reader.hasError() ? -2 : cases;
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> sims;
};

} // namespace kestrova::testing

#endif
