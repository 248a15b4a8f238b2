#include <gtest/gtest.h>

#include <string>

#include "store/store_target.h"

namespace kestrova {
namespace {

struct Good {
    const char* text;
    StoreKind kind;
    const char* path;
    const char* user;
    const char* host;
    int port;
    const char* database;
    const char* sslMode;
};

TEST(StoreTarget, NamesADatabaseFileOrAServer) {
    const Good cases[] = {
        {"results.db", StoreKind::Sqlite, "results.db", "", "", 0, "", ""},
        {"/var/lib/line 3/results.db", StoreKind::Sqlite, "/var/lib/line 3/results.db", "", "", 0,
         "", ""},
        {"C:\\results\\line.db", StoreKind::Sqlite, "C:\\results\\line.db", "", "", 0, "", ""},
        {"postgresql://tester@127.0.0.1:5433/line", StoreKind::Postgres, "", "tester", "127.0.0.1",
         5433, "line", ""},
        {"postgres://db.example/line", StoreKind::Postgres, "", "", "db.example", 0, "line", ""},
        {"postgresql:///line", StoreKind::Postgres, "", "", "", 0, "line", ""},
        {"postgresql://tester@[::1]:5432/line", StoreKind::Postgres, "", "tester", "::1", 5432,
         "line", ""},
        {"postgresql://te%40ster@host/li%20ne?sslmode=verify-full", StoreKind::Postgres, "",
         "te@ster", "host", 0, "li ne", "verify-full"},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.text);
        const TargetParse parse = parseStoreTarget(c.text);
        ASSERT_TRUE(parse.target.has_value()) << parse.error;
        const StoreTarget& t = *parse.target;
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.path, c.path);
        EXPECT_EQ(t.user, c.user);
        EXPECT_EQ(t.host, c.host);
        EXPECT_EQ(t.port, c.port);
        EXPECT_EQ(t.database, c.database);
        EXPECT_EQ(t.sslMode, c.sslMode);
        EXPECT_EQ(t.shown, c.text);
    }
}

TEST(StoreTarget, AnUnusableNameIsRefusedWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "results store: no target given"},
        {"  ", "results store: no target given"},
        {":memory:", "keeps nothing"},
        {"mysql://root@host/db", "results store mysql://...: only a database file"},
        {"postgresql://tester@host:99999/line", "port is not a number from 1 to 65535"},
        {"postgresql://tester@host:5x/line", "port is not a number"},
        {"postgresql://tester@host:/line", "port is not a number"},
        {"postgresql://tester@host", "no database named"},
        {"postgresql://tester@host/", "no database named"},
        {"postgresql://a,b/line", "one host only"},
        {"postgresql://[::1/line", "has no ']'"},
        {"postgresql://te%4@host/line", "broken %-escape"},
        {"postgresql://host/li%00ne", "broken %-escape"},
        {"postgresql://host/line?connect_timeout=1", "only option understood is sslmode"},
        {"postgresql://host/line?sslmode=sometimes", "sslmode is one of"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        const TargetParse parse = parseStoreTarget(text);
        EXPECT_FALSE(parse.target.has_value());
        EXPECT_EQ(parse.error.rfind("results store", 0), 0u) << parse.error;
        EXPECT_NE(parse.error.find(reason), std::string::npos) << parse.error;
    }
}

// The password must come from the environment or the password file; the message points there
// and never repeats the secret, wherever in the text it was put.
TEST(StoreTarget, APasswordInTheNameIsRefusedAndNeverRepeated) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://tester:Zq7-secret@127.0.0.1:5433/line",
         "results store postgresql://tester@127.0.0.1:5433/line: a password"},
        {"postgres://tester:Zq7-secret@db/line", "results store postgres://tester@db/line"},
        {"postgresql://:Zq7-secret@db/line", "results store postgresql://@db/line"},
        {"postgresql://tester:Zq7/secret@db/line", "results store postgresql://tester@db/line"},
        {"postgresql://tester:Zq7@secret@db/line", "results store postgresql://tester@db/line"},
        {"postgresql://db/line?sslmode=require&password=Zq7-secret",
         "results store postgresql://db/line: a password"},
        {"mysql://tester:Zq7-secret@db/line", "mysql://..."},
        // Any option whose name holds "pass", whatever its case or escapes, and wherever
        // it stands among the options.
        {"postgresql://db/line?sslpassword=Zq7-secret", "results store postgresql://db/line: a password"},
        {"postgresql://db/line?PASSWORD=Zq7-secret", "results store postgresql://db/line: a password"},
        {"postgresql://db/line?PassWord=Zq7-secret", "results store postgresql://db/line: a password"},
        {"postgresql://db/line?passw%6Frd=Zq7-secret", "results store postgresql://db/line: a password"},
        {"postgresql://db/line?%70%41ssword=Zq7-secret", "results store postgresql://db/line: a password"},
        {"postgresql://db/line?sslmode=require&SSLPassword=Zq7-secret",
         "results store postgresql://db/line: a password"},
        {"postgresql://db/line?connect_timeout=5&password=Zq7-secret",
         "results store postgresql://db/line: a password"},
        {"postgresql://db/line?passfile=Zq7-secret", "results store postgresql://db/line: a password"},
        {"postgresql://db/line?pa%zzss=Zq7-secret", "results store postgresql://db/line: a password"},
        // Options refused for another reason are not repeated either.
        {"postgresql://db/line?application_name=Zq7-secret",
         "results store postgresql://db/line?...: the only option"},
        {"postgresql://db/line?sslmode=Zq7-secret", "results store postgresql://db/line?...: sslmode"},
        // A connection string of keywords is no file name.
        {"host=db dbname=line password=Zq7-secret", "results store: a password"},
        {"host=db PASSWORD = Zq7-secret", "results store: a password"},
    };
    for (const auto& [text, start] : cases) {
        SCOPED_TRACE(text);
        const TargetParse parse = parseStoreTarget(text);
        EXPECT_FALSE(parse.target.has_value());
        EXPECT_EQ(parse.error.find("Zq7"), std::string::npos) << parse.error;
        EXPECT_EQ(parse.error.find("secret"), std::string::npos) << parse.error;
        EXPECT_NE(parse.error.find(start), std::string::npos) << parse.error;
    }
    const std::string advice = parseStoreTarget("postgresql://tester:Zq7-secret@db/line").error;
    EXPECT_NE(advice.find("PGPASSWORD"), std::string::npos);
    EXPECT_NE(advice.find("~/.pgpass"), std::string::npos);
}

} // namespace
} // namespace kestrova
