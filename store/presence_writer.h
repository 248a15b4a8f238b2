#pragma once

#include <memory>
#include <string>

#include "store/presence_rows.h"
#include "store/store_target.h"

// Writes a station's presence into the results store on a thread of its own, over its own
// connection: the window and the engine only hand the latest word over and never wait. Only
// the latest word waits; one the store does not take (away, hung) is dropped, and the next
// word, at the latest the next heartbeat, says it again. The thread's wait on a hung server is
// bounded by the connection's timeouts; the writer's end never waits for it longer than a
// moment.
namespace kestrova {

class PresenceWriter {
public:
    explicit PresenceWriter(StoreTarget target);
    ~PresenceWriter();
    PresenceWriter(const PresenceWriter&) = delete;
    PresenceWriter& operator=(const PresenceWriter&) = delete;

    // Replaces the word waiting to be written, if any; returns at once.
    void post(StationPresence presence);
    // Why the last write did not reach the store; empty when it did (or none was tried).
    std::string problem() const;
    // Words written since the writer began (for tests and the bench).
    unsigned long long written() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace kestrova
