// No output of the real program lands on a file it reads or on another output, however the
// path is spelt: the report's page, the JUnit report, the session log and its wire trace are
// refused before anything is written when one of them is the results store, the script, the
// settings file or another output; every one of those files keeps its bytes.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

#include "tester_process.h"

namespace kestrova {
namespace {

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)

using kestrova::testing::Outcome;

class OutputOverlap : public kestrova::testing::TesterFixture {
protected:
    void SetUp() override {
        TesterFixture::SetUp();
        oldSpool_ = qgetenv("KESTROVA_RESULTS_SPOOL");
        qputenv("KESTROVA_RESULTS_SPOOL", dir.filePath("spool").toLocal8Bit());
    }
    void TearDown() override {
        qputenv("KESTROVA_RESULTS_SPOOL", oldSpool_);
        TesterFixture::TearDown();
    }

    QByteArray bytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    // As the fixture's run, but without a settings file added (a report takes none).
    Outcome runAsGiven(const QStringList& args) {
        if (args.contains("--settings") || !args.contains("--report")) {
            return runTester(args);
        }
        QProcess program;
        program.start(KT_TESTER_PROGRAM, args);
        return outcomeOf(program);
    }

private:
    QByteArray oldSpool_;
};

TEST_F(OutputOverlap, AnOutputOntoAnInputOrAnotherOutputIsRefusedAndNothingIsWritten) {
    const QString script = writeFile("ok.txt", "44\r\n");
    const QString settings = writeFile("line.INI", "");
    const QString store = dir.filePath("r.db");
    const Outcome made = runTester({"--run", script, "--port", "simulator", "--settings",
                                    settings, "--results", store});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // Other spellings of the same files: a folder reached through a link, "..", a hard link.
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("real/link")));
    const QString linked = dir.filePath("real/link/r.db");
    const QString dotted = dir.filePath("real/../r.db");
    const QString hard = dir.filePath("hard.db");
    ASSERT_EQ(::link(store.toLocal8Bit().constData(), hard.toLocal8Bit().constData()), 0);
    const QString wireStore = dir.filePath("trace.wire.db"); // the wire trace of --log trace.db
    ASSERT_TRUE(QFile::copy(store, wireStore));

    const QStringList run{"--run", script, "--port", "simulator", "--settings", settings};
    struct Case {
        QStringList args;
        QString said;
    };
    const Case cases[] = {
        {{"--report", store, "--html", store}, "--html " + store + " is also the results store"},
        {{"--report", store, "--html", linked}, "--html " + linked + " is the results store " + store},
        {{"--report", linked, "--html", hard}, "--html " + hard + " is the results store " + linked},
        {QStringList(run) << "--results" << store << "--junit" << store,
         "--junit " + store + " is also the results store"},
        {QStringList(run) << "--results" << store << "--junit" << dotted,
         "--junit " + dotted + " is the results store " + store},
        {QStringList(run) << "--results" << store << "--log" << store,
         "--log " + store + " is also the results store"},
        {QStringList(run) << "--results" << store << "--log" << hard,
         "--log " + hard + " is the results store " + store},
        {QStringList(run) << "--results" << wireStore << "--log" << dir.filePath("trace.db"),
         "the wire trace " + wireStore + " is also the results store"},
        {QStringList(run) << "--results" << store << "--log" << (store + "-wal"),
         "--log " + store + "-wal is also the results store"},
        {QStringList(run) << "--junit" << script, "--junit " + script + " is also the script"},
        {QStringList(run) << "--log" << settings, "--log " + settings + " is also the settings file"},
        {QStringList(run) << "--junit" << dir.filePath("x.log") << "--log" << dir.filePath("x.log"),
         "--log " + dir.filePath("x.log") + " is also --junit"},
        {{"--run", script, "--port", "simulator", "--port", "COM9", "--settings", settings, "--log",
          dir.filePath("s.log"), "--junit", dir.filePath("s.COM9.log")},
         "--log " + dir.filePath("s.COM9.log") + " is also --junit"},
        {{"--results-flush", store, "--settings", store}, ""}, // nothing is written: no clash
    };
    const QStringList watched{store, hard, wireStore, script, settings};
    for (const Case& c : cases) {
        std::vector<QByteArray> before;
        for (const QString& path : watched) {
            before.push_back(bytesOf(path));
        }
        const Outcome outcome = runAsGiven(c.args);
        if (c.said.isEmpty()) {
            EXPECT_NE(outcome.exitCode, 2) << outcome.err.toStdString();
            EXPECT_FALSE(outcome.err.contains("nothing was written")) << outcome.err.toStdString();
            continue;
        }
        EXPECT_EQ(outcome.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(outcome.err.contains(c.said + "; nothing was written"))
            << c.said.toStdString() << "\n" << outcome.err.toStdString();
        for (std::size_t k = 0; k < before.size(); ++k) {
            EXPECT_EQ(bytesOf(watched[static_cast<int>(k)]), before[k])
                << watched[static_cast<int>(k)].toStdString() << " after "
                << c.args.join(' ').toStdString();
        }
        EXPECT_FALSE(QFile::exists(dir.filePath("x.log")));
        EXPECT_FALSE(QFile::exists(dir.filePath("s.COM9.log")));
    }
}

#endif

} // namespace
} // namespace kestrova
