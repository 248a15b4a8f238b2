#pragma once

#include <string>

// POSIX only: a pseudo-terminal pair for the kestrova-sim program.
namespace kestrova {

// The master side stays with us; the slave path is what a host opens as its serial port.
// We keep our own handle on the slave too, so that the master never sees a hang-up (and
// never spins on EIO) while no host has the port open, however often it opens and closes.
class PtyPair {
public:
    PtyPair() = default;
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Creates the pair in raw mode with a non-blocking master. On failure returns false and
    // says why in `error`.
    bool open(std::string& error);

    int masterFd() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace kestrova
