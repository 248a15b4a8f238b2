// What an earlier program left in the spool, changed on the disk: every damage is counted as
// not stored and said, never stored as something else; files of the version before (lines
// without a check) are still read; and the rows are found whichever spelling of the store
// the next program is given.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "store/results_spool.h"
#include "store/spool_line_check.h"
#include "store/spool_rows.h"
#include "store/store_target.h"
#include "store_test_rows.h"

namespace kestrova::test {
namespace {

constexpr int kSteps = 60;
const std::string kUid = "5d0e3b0c-54a7-4c1b-9d6e-2f1f5f3a9a11";

// Builds the rows in the order a run writes them: start, steps 1 to 60, end. Each step's name
// repeats its number, so a row stored under a changed number shows up as a mismatch such as
// "8|step 7".
std::vector<StoreRow> passingRun() {
    RunRow run = startedRun("Line 3", "COM3");
    run.runUid = kUid;
    std::vector<StoreRow> rows{RunStartRow{run}};
    for (int seq = 1; seq <= kSteps; ++seq) {
        rows.push_back(StepDoneRow{kUid, seq, passedStep("step " + std::to_string(seq))});
    }
    rows.push_back(RunEndRow{endedRun(run, UnitVerdict::Pass, {kSteps, 0, 0, 0})});
    return rows;
}

// Takes in the row files of the three versions: "*.rows" also matches "*.v2.rows". The ".sent"
// marks beside them match neither pattern, so a size of 0 means no rows are left, whatever marks
// remain. A folder that does not exist gives an empty list.
QStringList rowFiles(const QString& folder) {
    QStringList files;
    for (const QString& name : QDir(folder).entryList({"*.rows", "*.v3.spool"}, QDir::Files, QDir::Name)) {
        files << QDir(folder).filePath(name);
    }
    return files;
}

// A file that cannot be opened reads as empty, which lets a caller ask for a ".sent" mark that was
// never written.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE leaves the function without a value. Truncating matters when
// the new content is shorter than the old, as with the cut last line.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The byte just past line `lines` of `bytes`.
qsizetype afterLines(const QByteArray& bytes, int lines) {
    // For "ab\ncd\n", one line gives 3 and two give 6. The bytes must hold at least that many
    // newlines: a failed search returns -1, which would put the position back at 0.
    qsizetype at = 0;
    for (int k = 0; k < lines; ++k) {
        at = bytes.indexOf('\n', at) + 1;
    }
    return at;
}

// What one pass over the spool left behind: the counts from close(), the messages in the order
// they came, and the database's rows flattened to text so that a whole row compares as one string.
struct Stored {
    StoreSummary summary;
    std::vector<std::string> said;
    QStringList steps; // seq|name
    QStringList runs;  // verdict|ended
};

// Opens the store `target` with the spool `folder`, lets it forward what it finds, and reads
// back what the database holds.
Stored storeWhatIsLeft(const std::string& target, const QString& folder, const QString& db) {
    Stored stored;
    std::mutex mutex;
    StoreOptions options;
    options.spoolFolder = folder.toStdString();
    options.exitWait = std::chrono::seconds(60);
    // The callback writes to locals of this function under a lock, since it may come from another
    // thread than the one waiting in close(). The opening is declared after those locals and so is
    // destroyed before them, on the early return too.
    options.onStateChange = [&](const std::string& message) {
        std::lock_guard lock(mutex);
        stored.said.push_back(message);
    };
    StoreOpening opening = openResultsStore(target, options);
    EXPECT_TRUE(opening.store) << opening.error;
    if (!opening.store) {
        return stored;
    }
    // The summary is taken and the store destroyed before the database is read, so the queries
    // below see the final state and not one still being written.
    stored.summary = opening.store->close();
    opening.store.reset();
    {
        // The connection and its queries live in a block of their own: Qt wants no open query or
        // copy of a connection left when removeDatabase is called on its name. Removing it frees
        // the name for the next call.
        QSqlDatabase connection = QSqlDatabase::addDatabase("QSQLITE", "damage_read");
        connection.setDatabaseName(db);
        EXPECT_TRUE(connection.open());
        QSqlQuery steps("SELECT seq, name FROM steps ORDER BY seq", connection);
        while (steps.next()) {
            stored.steps << steps.value(0).toString() + "|" + steps.value(1).toString();
        }
        // A run whose end row never arrived has no end time, which reads as empty text: such a run
        // appears as "running|".
        QSqlQuery runs("SELECT verdict, ended FROM runs ORDER BY id", connection);
        while (runs.next()) {
            stored.runs << runs.value(0).toString() + "|" + runs.value(1).toString();
        }
    }
    QSqlDatabase::removeDatabase("damage_read");
    return stored;
}

// Exactly one message must hold the part: silence fails, and so does the same damage reported
// twice.
bool saidOnce(const std::vector<std::string>& said, const std::string& part) {
    return std::count_if(said.begin(), said.end(),
                         [&](const std::string& line) { return contains(line, part); }) == 1;
}

std::string allSaid(const std::vector<std::string>& said) {
    std::string text;
    for (const std::string& line : said) {
        text += line + "\n";
    }
    return text;
}

TEST(SpoolDamage, EachDamageIsCountedAsNotStoredAndSaidNeverStoredAsRead) {
    // One damage and what must come of it. The defaults describe a run stored whole, so a case
    // states a step count only where it differs or where a later field has to be given.
    struct Case {
        const char* damage;
        bool markAfter20 = false; // the earlier program had sent 20 rows
        std::function<void(QByteArray& rows, QByteArray& mark)> apply;
        std::uint64_t notStored = 0;
        const char* said;
        int stepsStored = kSteps;
        const char* run; // verdict|ended as stored
    };
    const Case cases[] = {
        {"a changed digit of a step's number", false,
         [](QByteArray& rows, QByteArray&) {
             // The count guards the case itself: if the line format changed, replace would find
             // nothing and the file would go through undamaged. The text does not match "seq":17,
             // as the quote and colon stand right before the 7.
             ASSERT_EQ(rows.count("\"seq\":7,"), 1);
             rows.replace("\"seq\":7,", "\"seq\":8,");
         },
         1, "1 row in the spool", kSteps - 1, "pass|2024-05-01T10:02:09.456Z"},
        {"a changed digit of a time", false,
         [](QByteArray& rows, QByteArray&) {
             // This time stands only in the end row. With that row refused, the 60 steps are still
             // stored and the run stays as its start row left it.
             ASSERT_EQ(rows.count("10:02:09.456Z"), 1);
             rows.replace("10:02:09.456Z", "10:02:08.456Z");
         },
         1, "1 row in the spool", kSteps, "running|"},
        {"the sent mark moved 20 lines ahead", true,
         [](QByteArray& rows, QByteArray& mark) {
             const QList<QByteArray> parts = mark.split(' ');
             ASSERT_EQ(parts.value(0).toLongLong(), afterLines(rows, 20));
             mark = QByteArray::number(afterLines(rows, 40)) +
                    (parts.size() > 1 ? " " + parts[1] : QByteArray());
         },
         0, "does not match its rows", kSteps, "pass|2024-05-01T10:02:09.456Z"},
        {"the last line cut", false,
         [](QByteArray& rows, QByteArray&) { rows.chop(rows.size() - rows.lastIndexOf('\n', rows.size() - 2) - 30); },
         1, "cut short by a program that ended while writing it", kSteps, "running|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        QTemporaryDir dir;
        const QString db = dir.filePath("r.db");
        const QString folder = dir.filePath("spool");
        const TargetParse target = parseStoreTarget(db.toStdString());
        ASSERT_TRUE(target.target);
        {
            // This block plays the earlier program: the spool is destroyed at its end, before the
            // files are read and changed on the disk.
            ResultsSpool spool(folder.toStdString(), spoolKey(*target.target));
            std::string error;
            ASSERT_TRUE(spool.append(passingRun(), error)) << error;
            if (c.markAfter20) {
                // Marks 20 rows as sent without any store having received them; settle() comes
                // before the block ends, and the mark is expected on the disk afterwards.
                ASSERT_EQ(spool.peek(20).size(), 20u);
                ASSERT_TRUE(spool.sent(20, error)) << error;
                spool.settle();
            }
        }
        const QStringList files = rowFiles(folder);
        ASSERT_EQ(files.size(), 1);
        QByteArray rows = bytesOf(files[0]);
        QByteArray mark = bytesOf(files[0] + ".sent");
        ASSERT_EQ(c.markAfter20, !mark.isEmpty());
        c.apply(rows, mark);
        writeBytes(files[0], rows);
        if (c.markAfter20) {
            writeBytes(files[0] + ".sent", mark);
        }

        const Stored stored = storeWhatIsLeft(db.toStdString(), folder, db);
        EXPECT_EQ(stored.summary.notStored, c.notStored);
        EXPECT_TRUE(saidOnce(stored.said, c.said)) << allSaid(stored.said);
        EXPECT_EQ(stored.steps.size(), c.stepsStored);
        if (c.stepsStored < kSteps) {
            // The line of step 7 was changed to say 8. It may appear under neither number, and the
            // true step 8 must not be pushed out by it.
            EXPECT_FALSE(stored.steps.contains("7|step 7"));
            EXPECT_FALSE(stored.steps.contains("8|step 7")) << "a damaged row stored as another";
            EXPECT_TRUE(stored.steps.contains("8|step 8"));
        }
        EXPECT_EQ(stored.runs, QStringList{c.run});
    }
}

// Files the versions before wrote are still read and forwarded whole, at upgrade: the first
// (lines without their check, a mark of bytes alone, named by the path as it was written) and
// the second (lines sealed with their check, a mark with it, "*.v2.rows"); in both, a step's
// line is this version's without its list of measurements.
TEST(SpoolDamage, FilesOfTheVersionsBeforeAreStillForwarded) {
    struct Case {
        int version;
        bool keyBefore;
        const char* suffix;
    };
    // Version 1 pairs the earlier key with bare lines, version 2 today's key with sealed ones, so
    // the store has to look under both keys and both suffixes.
    for (const Case& c : {Case{1, true, ".rows"}, Case{2, false, ".v2.rows"}}) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        QTemporaryDir dir;
        const QString db = dir.filePath("r.db");
        const QString folder = dir.filePath("spool");
        ASSERT_TRUE(QDir().mkpath(folder));
        const TargetParse target = parseStoreTarget(db.toStdString());
        ASSERT_TRUE(target.target);
        const std::vector<std::string> before = spoolKeysBefore(*target.target);
        ASSERT_EQ(before.size(), 1u);
        const std::string key = c.keyBefore ? before[0] : spoolKey(*target.target);
        // The start row twice: the mark says the first is in the target.
        const std::string list = ",\"measurements\":[]";
        std::vector<StoreRow> rows = passingRun();
        // Makes 63 lines of which 62 are to be forwarded. A mark that was ignored would show as 63
        // stored.
        rows.insert(rows.begin(), rows.front());
        QByteArray lines;
        for (const StoreRow& row : rows) {
            std::string line = spoolLine(row);
            const std::size_t at = line.find(list);
            if (std::holds_alternative<StepDoneRow>(row)) {
                ASSERT_NE(at, std::string::npos) << line;
                line.erase(at, list.size());
            }
            lines += QByteArray::fromStdString(c.version == 1 ? line : sealedLine(line));
        }
        const QString file = folder + "/" + QString::fromStdString(key) +
                             "-20240501100203123-4242-1" + QLatin1String(c.suffix);
        writeBytes(file, lines);
        const qsizetype first = afterLines(lines, 1);
        QByteArray mark = QByteArray::number(first);
        if (c.version == 2) {
            // The check covers the last sent line without its newline: if the first line ends at
            // byte 201, the check is taken over the 200 bytes before the newline.
            mark += " " + QByteArray::fromStdString(lineCheck(std::string_view(
                              lines.constData(), static_cast<std::size_t>(first - 1))));
        }
        writeBytes(file + ".sent", mark);

        const Stored stored = storeWhatIsLeft(db.toStdString(), folder, db);
        const std::string said = allSaid(stored.said);
        EXPECT_EQ(stored.summary.notStored, 0u) << said;
        EXPECT_EQ(stored.summary.stored, static_cast<std::uint64_t>(kSteps + 2)) << said;
        EXPECT_EQ(said.find("does not match"), std::string::npos) << said;
        EXPECT_EQ(said.find("could not be read"), std::string::npos) << said;
        EXPECT_EQ(stored.steps.size(), kSteps);
        EXPECT_EQ(stored.runs, QStringList{"pass|2024-05-01T10:02:09.456Z"});
        EXPECT_EQ(rowFiles(folder).size(), 0);
    }
}

// One store, one spool: rows a program left for one spelling of the store are found by a
// program given another.
TEST(SpoolKey, EverySpellingOfOneStoreFindsItsRows) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    ASSERT_TRUE(QFile::link(dir.filePath("real"), dir.filePath("link")));
    const QString db = dir.filePath("real/r.db");
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("real")));
    // A relative path, one through a symbolic link, and one with ".." and "." in it. The first
    // depends on the current directory set above, which belongs to the whole process and is put
    // back after the loop.
    const std::string spellings[] = {"r.db", dir.filePath("link/r.db").toStdString(),
                                     dir.filePath("real/../link/./r.db").toStdString()};
    const auto key = [](const std::string& text) {
        const TargetParse parse = parseStoreTarget(text);
        return parse.target ? spoolKey(*parse.target) : std::string("refused");
    };
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        // On the first round the database file does not exist yet, so the key may not depend on
        // its being there.
        EXPECT_EQ(key(spelling), key(db.toStdString()));
        const QString folder = dir.filePath("spool");
        {
            ResultsSpool spool(folder.toStdString(), key(db.toStdString()));
            std::string error;
            ASSERT_TRUE(spool.append(passingRun(), error)) << error;
        }
        const Stored stored = storeWhatIsLeft(spelling, folder, db);
        // The database is kept between rounds, so from the second on the same 62 rows reach a
        // store that already holds them, and they still count as stored.
        EXPECT_EQ(stored.summary.stored, static_cast<std::uint64_t>(kSteps + 2))
            << allSaid(stored.said);
        EXPECT_EQ(stored.summary.spooled, 0u);
        EXPECT_EQ(rowFiles(folder).size(), 0);
    }
    QDir::setCurrent(saved);

    // A server by where it is and which database, whoever logs in and however it is named.
    qunsetenv("PGHOST");
    qunsetenv("PGPORT");
    const std::string local = key("postgresql://tester@localhost:5432/line");
    for (const char* same :
         {"postgresql://tester@127.0.0.1:5432/line", "postgresql://other@[::1]/line",
          "postgres://LOCALHOST/line", "postgresql:///line", "postgresql://127.0.0.1:5432/line?sslmode=require"}) {
        EXPECT_EQ(key(same), local) << same;
    }
    EXPECT_EQ(key("postgresql://DB.example.com./line"), key("postgresql://db.example.com/line"));
    // The leading zero is read as decimal; taken as octal, 010 would be 8 and name another host.
    EXPECT_EQ(key("postgresql://010.0.0.5/line"), key("postgresql://10.0.0.5/line"));
    // Another port, another database and another host: each alone must give a different key, or
    // one store's rows would be sent to another.
    for (const char* other : {"postgresql://localhost:5433/line", "postgresql://localhost/shift",
                              "postgresql://10.0.0.5/line"}) {
        EXPECT_NE(key(other), local) << other;
    }
}

} // namespace
} // namespace kestrova::test
