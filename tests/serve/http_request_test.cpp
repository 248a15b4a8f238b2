// The server's reading of a request's head and of its query, and the records' cursor and CSV:
// what comes from outside is taken only in the forms these allow.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>
#include <string>

#include "serve/http_request.h"
#include "serve/line_json.h"

namespace kestrova {
namespace {

// Method and path are compared only for a complete head; the other cases leave them empty.
struct HeadCase {
    const char* name;
    std::string bytes;
    HeadStatus status;
    const char* method;
    const char* path;
};

TEST(HttpRequestHead, ReadsOnlyWholeWellFormedHeadsWithinTheBound) {
    // The two long heads differ in their ending. Without the closing blank line the answer must
    // still be too large and not incomplete, or a reader would go on collecting a head that has
    // already passed the bound. With the blank line present the bound holds all the same.
    const HeadCase cases[] = {
        {"plain GET", "GET /api/live HTTP/1.1\r\nHost: x\r\n\r\n", HeadStatus::Complete, "GET",
         "/api/live"},
        {"escaped path", "GET /unit/A%20B%3C HTTP/1.1\r\n\r\n", HeadStatus::Complete, "GET",
         "/unit/A B<"},
        {"not yet whole", "GET / HTTP/1.1\r\nHost: x\r\n", HeadStatus::Incomplete, "", ""},
        {"too long a head", "GET /?" + std::string(kMaxRequestHead, 'a') + " HTTP/1.1\r\n",
         HeadStatus::TooLarge, "", ""},
        {"too long with its end", "GET /?" + std::string(kMaxRequestHead, 'a') + " HTTP/1.1\r\n\r\n",
         HeadStatus::TooLarge, "", ""},
        {"no version", "GET /\r\n\r\n", HeadStatus::Malformed, "", ""},
        {"other protocol", "GET / SPDY/3\r\n\r\n", HeadStatus::Malformed, "", ""},
        {"header without colon", "GET / HTTP/1.1\r\nBroken\r\n\r\n", HeadStatus::Malformed, "", ""},
        {"space in method", "G T / HTTP/1.1\r\n\r\n", HeadStatus::Malformed, "", ""},
    };
    for (const HeadCase& c : cases) {
        const HeadParse parse = ParseRequestHead(c.bytes);
        EXPECT_EQ(parse.status, c.status) << c.name;
        if (c.status == HeadStatus::Complete) {
            EXPECT_EQ(parse.request.method, c.method) << c.name;
            EXPECT_EQ(parse.request.path, c.path) << c.name;
        }
    }
}

TEST(HttpRequestHead, ABodyAnnouncedIsSeenWhateverItsForm) {
    // Puts a single header into an otherwise plain request. The parse status is not looked at,
    // only the length the request reports.
    const auto length = [](const std::string& header) {
        return ParseRequestHead("GET / HTTP/1.1\r\n" + header + "\r\n\r\n").request.bodyLength();
    };
    EXPECT_EQ(length("Content-Length: 0"), 0u);
    EXPECT_EQ(length("Content-Length: 1048576"), 1048576u);
    // This length does not fit in 64 bits, the next is negative and the last gives no length. None
    // can be reported exactly, but a zero would read as no body, so the test asks only for
    // something above it.
    EXPECT_GT(length("Content-Length: 99999999999999999999999"), 0u);
    EXPECT_GT(length("Content-Length: -1"), 0u);
    EXPECT_GT(length("Transfer-Encoding: chunked"), 0u);
}

TEST(HttpQuery, ValuesAreDecodedAndMissingOnesAreNone) {
    // Covers the forms a value can take: %3A becomes a colon, a plus becomes a space, and %zz, not
    // being hexadecimal, stays as written.
    const std::string query = "since=2026-12-18T06%3A00%3A00Z&limit=10&flag&name=a+b%zz";
    EXPECT_EQ(QueryValue(query, "since"), "2026-12-18T06:00:00Z");
    EXPECT_EQ(QueryValue(query, "limit"), "10");
    // A name without an equals sign is present with an empty value, unlike the cursor below, which
    // is not in the query and gives no value at all.
    EXPECT_EQ(QueryValue(query, "flag"), "");
    EXPECT_EQ(QueryValue(query, "name"), "a b%zz");
    EXPECT_FALSE(QueryValue(query, "cursor").has_value());
}

TEST(UnitCursor, ReadsBackOnlyWhatItWrote) {
    UnitRecord last;
    last.started = "2026-12-18T06:00:00.123Z";
    last.id = 42;
    std::string started;
    std::uint64_t id = 0;
    // Stops the test on failure, as the two values compared next would not have been read.
    ASSERT_TRUE(ParseUnitCursor(UnitCursor(last), started, id));
    EXPECT_EQ(started, last.started);
    EXPECT_EQ(id, 42u);
    // In turn: nothing, the separator alone, no id, no start time, a letter after the id's digits,
    // and an id too large for 64 bits.
    for (const char* bad : {"", "~", "x~", "~5", "2026~1x", "2026~99999999999999999999999"}) {
        EXPECT_FALSE(ParseUnitCursor(bad, started, id)) << bad;
    }
}

TEST(UnitRecordsCsv, FieldsWithCommasQuotesAndLineBreaksStayOneField) {
    UnitRecords page;
    UnitRecord record;
    record.unit = "A,\"B\"\nC";
    record.station = "plain";
    page.records.push_back(record);
    const QByteArray csv = UnitRecordsCsv(page);
    EXPECT_TRUE(csv.startsWith("run_uid,unit,identity,station,"));
    // The first comma ends the empty run_uid. The unit is then wrapped in quotes with its own
    // quotes doubled, the two commas after it enclose the empty identity, and the station needs no
    // quotes.
    EXPECT_TRUE(csv.contains(",\"A,\"\"B\"\"\nC\",,plain,"));
}

// A record's measurements for the factory's systems: each whole in JSON (a missing limit and a
// value the store holds as no number are null, never 0), all of them in the CSV's last field.
TEST(UnitRecordsMeasurements, EveryMeasurementIsCarriedAndNothingMissingReadsAsZero) {
    UnitRecords page;
    UnitRecord record;
    record.unit = "KT1";
    Measurement voltage{"supply voltage", 3.302, "V", {}, StepVerdict::Pass};
    voltage.limits.low = 3.2;
    voltage.limits.high = 3.4;
    // Only the upper limit is set, so the low one must come out as null in the JSON and the CSV
    // must show "<=300 ms" and no range.
    Measurement time{"answer time", 412, "ms", {}, StepVerdict::Fail};
    time.limits.high = 300;
    // JSON has no way to write a NaN, so this value has to arrive as null.
    Measurement lost{"count", std::numeric_limits<double>::quiet_NaN(), "", {}, StepVerdict::Pass};
    record.measurements = {voltage, time, lost};
    page.records.push_back(record);

    const QJsonDocument json = QJsonDocument::fromJson(UnitRecordsJson(page, ""));
    const QJsonArray measured =
        json.object()["records"].toArray().at(0).toObject()["measurements"].toArray();
    ASSERT_EQ(measured.size(), 3);
    EXPECT_EQ(measured.at(0).toObject()["name"].toString(), "supply voltage");
    EXPECT_DOUBLE_EQ(measured.at(0).toObject()["value"].toDouble(), 3.302);
    EXPECT_DOUBLE_EQ(measured.at(0).toObject()["low"].toDouble(), 3.2);
    EXPECT_EQ(measured.at(0).toObject()["verdict"].toString(), "pass");
    EXPECT_TRUE(measured.at(1).toObject()["low"].isNull());
    EXPECT_DOUBLE_EQ(measured.at(1).toObject()["high"].toDouble(), 300);
    EXPECT_EQ(measured.at(1).toObject()["unit"].toString(), "ms");
    EXPECT_EQ(measured.at(1).toObject()["verdict"].toString(), "fail");
    EXPECT_TRUE(measured.at(2).toObject()["value"].isNull());

    // Splitting at line breaks works only because no field of this record holds one; a unit like
    // the one in the test above would spread its record over two lines.
    const QList<QByteArray> lines = UnitRecordsCsv(page).split('\n');
    // Both the header and the record's line must be there before they are indexed.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).trimmed().endsWith(",measurements"));
    EXPECT_TRUE(lines.at(1).contains("supply voltage=3.302 V (3.2..3.4 V)"));
    EXPECT_TRUE(lines.at(1).contains("answer time=412 ms (<=300 ms)"));
}

} // namespace
} // namespace kestrova
