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
// program killed or a machine that loses power keeps every row added before. Beside each
// file a small ".sent" file holds how many of its bytes are in the target; it is replaced
// only by a proven write, at most once a second while rows are forwarded, and a row sent
// again after a crash before that write is recognised by the target
// (store/sql_row_writer.h). A file whose rows are all in the target is removed (the own one
// once it has grown, or at the end).
//
// Every program with that target takes over the files a program before it left (their lock
// is free): their rows go first. Bounded: rows that would take the spool's files beyond
// the limit are refused, and from nine tenths of it the spool calls itself nearly full so a
// station takes no new unit. All methods are safe from any thread.
namespace kestrova {

// Where spools live unless told otherwise: KESTROVA_RESULTS_SPOOL when set, else
// "results-spool" in the user's local data folder.
std::string defaultSpoolFolder();

// The name a target's spool files start with: the same for every way of writing that target
// (a relative or absolute path to one file, the same server and database).
std::string spoolKey(const StoreTarget& target);

class ResultsSpool {
public:
    static constexpr std::uint64_t kDefaultLimit = 100ull * 1024 * 1024;

    ResultsSpool(std::string folder, std::string key, std::uint64_t limitBytes = kDefaultLimit);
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
    std::uint64_t unreadable() const;  // rows of adopted files that could not be read
    bool nearlyFull() const;
    const std::string& folder() const { return folder_; }

private:
    struct Segment {
        std::string path;
        std::unique_ptr<QLockFile> lock;
        std::uint64_t sentBytes = 0; // in the target
        std::uint64_t sizeBytes = 0;
        std::uint64_t rows = 0;      // not yet sent
        bool own = false;
        std::chrono::steady_clock::time_point markWritten{}; // the ".sent" mark last written
    };
    struct Peeked {
        std::uint64_t bytes = 0; // through the end of the row
        std::uint64_t lines = 0; // the row's and damaged ones passed over with it
    };

    // peek() in the first file with rows; passedOver when it passed damaged lines only.
    std::vector<StoreRow> peekFirst(std::size_t most, bool& passedOver);
    bool ensureOwn(std::string& error);
    bool finish(Segment& segment, std::string& error);
    std::uint64_t totalBytes() const;
    std::uint64_t rotateBytes() const;

    const std::string folder_;
    const std::string key_;
    const std::uint64_t limit_;
    std::mutex appendMutex_;   // one append at a time; held over the disk's sync
    mutable std::mutex mutex_; // the files' figures; never held over a sync
    std::vector<Segment> segments_; // adopted ones first, the own one last
    bool appending_ = false;        // an append writes to the own file now
    std::vector<Peeked> peeked_;
    std::string peekedPath_;
    std::uint64_t unreadable_ = 0;

};

} // namespace kestrova
