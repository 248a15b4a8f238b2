#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/pinpad_settings.h"

namespace kestrova {

// Bytes the device puts on the line at time `due` (seconds, same clock as `receive`).
struct Chunk {
    double due = 0.0;
    std::string bytes;
};

// The simulated PIN-pad, without any port: bytes from the host go in with the time they
// arrived, and what the device sends back comes out as chunks with the time each is due.
// Answers leave in the order the device produced them, as on a serial line: a chunk is
// never due before the one queued ahead of it.
class PinPadModel {
public:
    explicit PinPadModel(PinPadSettings settings = {});

    PinPadSettings& settings() { return settings_; }
    const PinPadSettings& settings() const { return settings_; }
    PinPadFaults& faults() { return faults_; }
    const PinPadFaults& faults() const { return faults_; }

    bool docked() const { return settings_.docked; }
    // Out of the dock the line is dead: bytes from the host are lost and unsent answers
    // with them.
    void setDocked(bool docked);

    // Bytes from the host that arrived at `now`. They may hold several frames or lines, or
    // any piece of one.
    void receive(std::string_view bytes, double now);

    // Output not yet taken, in the order it goes out.
    const std::deque<Chunk>& pending() const { return output_; }
    std::optional<double> nextDue() const;
    // Removes and returns the bytes of every chunk due at or before `now`.
    std::string takeDue(double now);
    // Removes and returns every scheduled chunk, due or not.
    std::vector<Chunk> takeOutput();

    // Forgets a partly received frame or line and the output not yet taken (the port was
    // closed). What the device has stored (keys, DSN, counters) stays.
    void dropLine();

    // Every complete frame received, from start character through LRC, good or bad.
    const std::vector<std::string>& receivedFrames() const { return receivedFrames_; }
    // Every complete UDV line received, without its LF or CR.
    const std::vector<std::string>& receivedLines() const { return receivedLines_; }
    // Acknowledgements the host sent for our frames.
    int hostAcks() const { return hostAcks_; }
    int hostNaks() const { return hostNaks_; }
    // Acknowledgements we sent for the host's frames.
    int acksSent() const { return acksSent_; }
    int naksSent() const { return naksSent_; }

private:
    void receiveFramed(double now);
    void receiveUdv(double now);
    void handleFrame(const std::string& frame, double now);
    // Sends an answer, split as the faults say; returns when its last piece is due.
    double sendAnswer(const std::string& bytes, double due);
    // Queues one chunk behind everything queued before; returns its due time.
    double schedule(double due, std::string bytes);
    double answerDelay() const;

    PinPadSettings settings_;
    PinPadFaults faults_;

    std::string input_;
    bool partialFrame_ = false;
    double partialSince_ = 0.0;

    std::deque<Chunk> output_;
    std::optional<double> lastDue_;

    std::vector<std::string> receivedFrames_;
    std::vector<std::string> receivedLines_;
    int hostAcks_ = 0;
    int hostNaks_ = 0;
    int acksSent_ = 0;
    int naksSent_ = 0;
};

// True when the XOR of every byte after the start character, the LRC included, is 0.
bool FrameLrcIsValid(std::string_view frame);

} // namespace kestrova
