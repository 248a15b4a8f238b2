// The receive rules on any bytes, split into reads at any points: no crash, nothing lost or
// made up (every byte in ends as junk, in an item, or still waiting), and the buffer always
// empties once the unfinished frame has gone stale.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/receive_engine.h"

namespace {

std::size_t itemBytes(const kestrova::RxItem& item) {
    return item.bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool lines = (data[0] & 1) != 0;
    std::string buffer;
    kestrova::ReceiveEngine engine(buffer);
    std::size_t in = 0;
    std::size_t out = 0;
    double now = 0.0;
    auto takeAll = [&](double at) {
        while (true) {
            kestrova::RxTake take = lines ? engine.takeLine(at) : engine.takeFramed(at);
            out += take.junk.size();
            if (!take.item) {
                return;
            }
            out += itemBytes(*take.item);
            if (take.item->kind == kestrova::RxItemKind::Frame) {
                const std::string& f = take.item->bytes;
                // A frame runs from its start character through its LRC and is what the
                // window shows first.
                if (f.size() < 3 || take.item->buffered.compare(0, f.size(), f) != 0 ||
                    take.item->reply == 0) {
                    std::abort();
                }
                (void)kestrova::FrameLineText(*take.item);
                (void)kestrova::DecodedLineText(*take.item);
            }
        }
    };
    // Byte 0 picks the dialect; then each control byte c takes the next (c & 31) bytes as one
    // read, arriving (c >> 5) tenths of a second after the one before.
    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t control = data[at++];
        const std::size_t n = std::min<std::size_t>(control & 31u, size - at);
        now += static_cast<double>(control >> 5) / 10.0;
        engine.received(std::string(reinterpret_cast<const char*>(data + at), n), now);
        in += n;
        at += n;
        takeAll(now);
    }
    takeAll(now + kestrova::kPartialFrameTimeoutSeconds + kestrova::kUdvLineGraceSeconds);
    if (!engine.empty() || in != out) {
        std::abort();
    }
    return 0;
}
