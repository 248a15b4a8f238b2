// The read path on an SQLite file, and what a reader does to a file it is pointed at.
#include <gtest/gtest.h>

#include <QFile>

#include "shift_store_cases.h"
#include "store/shift_reader.h"

namespace kestrova::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Sqlite, ShiftStore, ::testing::Values(Backend::Sqlite),
                         [](const auto& info) { return backendName(info.param); });

// A report asked of a file that is not there names it and leaves no empty database behind.
TEST(ShiftReaderSqlite, AMissingFileIsNotCreated) {
    TestDatabase db(Backend::Sqlite);
    const TargetParse target = parseStoreTarget(db.path());
    ASSERT_TRUE(target.target);
    const ShiftReaderOpening opening = ShiftReader::open(*target.target);
    std::string error = opening.error;
    if (opening.reader) {
        const Reading<ShiftFigures> reading = opening.reader->figures(ShiftQuery{});
        EXPECT_FALSE(reading.value);
        error = reading.error;
    }
    EXPECT_EQ(error.rfind("results store " + db.path() + ": ", 0), 0u) << error;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(db.path())));
}

} // namespace
} // namespace kestrova::test
