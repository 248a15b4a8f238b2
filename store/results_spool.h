#pragma once

#include <QLockFile>

#include <chrono>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/store_rows.h"
#include "store/store_target.h"

// Rows waiting on the station's own disk while their target cannot take them, forwarded in
// the order they came once it can.
//
// A spool is a folder of files, each the rows of one program for one target: one line per
// row (store/spool_rows.h), each batch added and synced before the call returns, so a
// program killed or a machine that loses power keeps every row added before. Each line
// carries a check of its text (store/spool_line_check.h; files named "*.v3.spool", whose
// steps carry their measurements; the "*.v2.rows" and "*.rows" files earlier versions wrote,
// steps without measurements and, in the first, lines without a check, are still read and
// forwarded), so a row
// changed on the disk is counted and said, never stored as another row. Beside each file a
// small ".sent" file holds how many of its bytes are in the target and the check of the
// line it ends at; a mark that does not match its file is not trusted: the file's rows are
// sent again from its start (the target recognises those it has). The mark is replaced only
// by a proven write, at most once a second while rows are forwarded, and a row sent again
// after a crash before that write is recognised by the target (store/sql_row_writer.h). A
// file whose rows are all in the target is removed (the own one once it has grown, or at
// the end). A last line without its end (a program killed in the middle of its write) is
// told apart from a damaged one: it is cut off, counted and said.
//
// Every program with that target takes over the files a program before it left (their lock
// is free): their rows go first. Bounded: rows that would take the spool's files beyond
// the limit are refused, and from nine tenths of it the spool calls itself nearly full so a
// station takes no new unit. All methods are safe from any thread.
namespace kestrova {

// Where spools live unless told otherwise: KESTROVA_RESULTS_SPOOL when set, else
// "kestrova-tester/results-spool" in the user's local data folder (without HOME: the
// account's home from the system's user list, else the executable's folder).
std::string defaultSpoolFolder();

// The name a target's spool files start with: the store's identity, the same for every way
// of writing it. A database file by its real path (relative or absolute, through a linked
// folder, with ".."); a server by its host, port and database, whoever logs in: the local
// socket, "localhost" and any loopback address are this machine, an address is written one
// way, a name in lower case, no port the one the client library takes (PGPORT, else 5432).
// A name is not looked up: rows must find their store while its server cannot be reached,
// and a server that moves to another address is the same store.
std::string spoolKey(const StoreTarget& target);
// The names earlier versions gave the same target's files (by the path as written, by the
// user name too), so rows they left are taken over.
std::vector<std::string> spoolKeysBefore(const StoreTarget& target);

class ResultsSpool {
public:
    static constexpr std::uint64_t kDefaultLimit = 100ull * 1024 * 1024;

    // `olderKeys`: names the same target's files had before (spoolKeysBefore()), taken over too.
    ResultsSpool(std::string folder, std::string key, std::uint64_t limitBytes = kDefaultLimit,
                 std::vector<std::string> olderKeys = {});
    ~ResultsSpool();
    ResultsSpool(const ResultsSpool&) = delete;
    ResultsSpool& operator=(const ResultsSpool&) = delete;

    // Takes over the files other programs left for this target (those whose lock is free).
    // Rows that cannot be read (a damaged line) are skipped and counted in `unreadable`.
    void adoptLeftovers();

    // Adds the rows at the end, on disk before it returns. False (nothing added) when the
    // disk refuses or the limit would be passed; error says which.
    bool append(const std::vector<StoreRow>& rows, std::string& error);

    // Up to `most` of the first rows still waiting, in order.
    std::vector<StoreRow> peek(std::size_t most);
    // The first `count` rows peeked last are in the target: records it (on disk now and
    // then, and when the file is done: removed). False when that could not be recorded (they
    // will be sent again).
    bool sent(std::size_t count, std::string& error);
    // At the end: files whose rows are all in the target are removed, the others' marks
    // written, so the next program sends again as little as it can.
    void settle();

    std::uint64_t waiting() const;     // rows in the spool not yet in the target
    std::uint64_t unreadable() const;  // rows that could not be read (damaged), so far
    std::uint64_t cutShort() const;    // last rows cut short by a kill mid-write, so far
    // What was found in files taken over and must be said once (a mark not trusted).
    std::vector<std::string> takeNotes();
    bool nearlyFull() const;
    const std::string& folder() const { return folder_; }

private:
    struct Segment {
        std::string path;
        std::unique_ptr<QLockFile> lock;
        std::uint64_t sentBytes = 0; // in the target
        std::uint64_t sizeBytes = 0;
        std::uint64_t rows = 0;      // not yet sent
        std::string sentCheck;       // the check of the line that ends at sentBytes
        int version = 1;             // of its lines (1: no check; 2, 3: each line's check)
        bool own = false;
        std::chrono::steady_clock::time_point markWritten{}; // the ".sent" mark last written
    };
    struct Peeked {
        std::uint64_t bytes = 0; // through the end of the row
        std::uint64_t lines = 0; // the row's and damaged ones passed over with it
        std::string check;       // of the last line passed
    };

    // peek() in the first file with rows; passedOver when it passed damaged lines only.
    std::vector<StoreRow> peekFirst(std::size_t most, bool& passedOver);
    bool ensureOwn(std::string& error);
    bool finish(Segment& segment, std::string& error);
    std::uint64_t totalBytes() const;
    std::uint64_t rotateBytes() const;

    const std::string folder_;
    const std::string key_;
    const std::vector<std::string> olderKeys_;
    const std::uint64_t limit_;
    std::mutex appendMutex_;   // one append at a time; held over the disk's sync
    mutable std::mutex mutex_; // the files' figures; never held over a sync
    std::vector<Segment> segments_; // adopted ones first, the own one last
    bool appending_ = false;        // an append writes to the own file now
    std::vector<Peeked> peeked_;
    std::string peekedPath_;
    std::uint64_t unreadable_ = 0;
    std::uint64_t cutShort_ = 0;
    std::vector<std::string> notes_;

};

} // namespace kestrova
