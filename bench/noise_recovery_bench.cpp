// Recovery from line noise on a pseudo-terminal (the far end plays the device): random bytes
// at 960 B/s for a while, then the operator sends 44 and the device answers ACK and its
// version frame. Prints how long after the noise ended the answer's decoded line appeared.
// Usage: noise_recovery_bench [noise seconds, default 60]. Prints numbers; asserts nothing.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench_link_support.h"
#include "framing/frame_builder.h"
#include "link/link_context.h"
#include "link/qt_event_pump.h"
#include "link/qt_serial_component.h"
#include "link/receive_handler.h"
#include "link/send_cycle.h"

namespace kestrova {
namespace {

class CountingSink : public TerminalSink {
public:
    void append(std::string_view piece) override {
        bytes_ += piece.size();
        if (piece.find("Firmware/Revision: KT-PP") != std::string_view::npos) {
            answered = true;
        }
    }
    void setText(std::string_view text) override { bytes_ = text.size(); }
    void clear() override { bytes_ = 0; }
    std::string text() const override { return {}; }
    std::size_t bytes() const { return bytes_; }
    bool answered = false;

private:
    std::size_t bytes_ = 0;
};

int run(int noiseSeconds) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("pseudo-terminal");
        return 1;
    }
    QtSerialComponent port;
    if (!OpenBenchPort(port, ::ptsname(master))) {
        return 1;
    }

    WindowState state;
    state.bAckRcvd = true; // as after the device test at open
    CountingSink terminal;
    QtEventPump pump;
    SilentPrompts prompts;
    NoWindow window;
    LinkContext link{state, port, terminal, pump, prompts, window, nullptr};
    AttachReceiveHandler(link);

    std::string response = "\x02"
                           "44KT-PP 01.02.03\x03";
    AddLRC(response);
    std::string command = "\x02"
                          "44\x03";
    AddLRC(command);

    QElapsedTimer clock;
    clock.start();
    const auto ms = [&clock] { return static_cast<double>(clock.nsecsElapsed()) / 1e6; };
    std::atomic<bool> stop{false};
    std::atomic<double> noiseEnd{-1};

    // The device: noise first, then it answers the first 44 it reads.
    std::thread device([&] {
        std::mt19937 random(20261216);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(noiseSeconds);
        std::string heard;
        char chunk[96];
        while (std::chrono::steady_clock::now() < until) {
            for (char& c : chunk) {
                c = static_cast<char>(random() & 0xFF);
            }
            (void)!::write(master, chunk, sizeof chunk);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            char in[4096];
            while (::read(master, in, sizeof in) > 0) {
            } // the host's ACKs and NAKs for noise frames
        }
        noiseEnd = ms();
        while (!stop) {
            pollfd pfd{master, POLLIN, 0};
            if (::poll(&pfd, 1, 20) > 0) {
                char in[4096];
                const ssize_t n = ::read(master, in, sizeof in);
                if (n > 0) {
                    heard.append(in, static_cast<std::size_t>(n));
                }
                if (heard.find(command) != std::string::npos) {
                    heard.clear();
                    (void)!::write(master, "\x06", 1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    (void)!::write(master, response.data(), response.size());
                }
            }
        }
    });
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    // The operator sends 44 as soon as the noise stops, and waits up to 30 s for the answer.
    QEventLoop loop;
    bool sent = false;
    double answeredAt = -1;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!sent && noiseEnd >= 0) {
            sent = true;
            SendUserCommand(link, 0, "44");
        }
        if (terminal.answered && answeredAt < 0) {
            answeredAt = ms();
            loop.quit();
        }
        if (noiseEnd >= 0 && ms() - noiseEnd > 30000) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    stop = true;
    device.join();

    std::printf("noise: %d s of random bytes at 960 B/s; pane received %zu bytes\n", noiseSeconds,
                terminal.bytes());
    if (answeredAt < 0) {
        std::printf("the 44 answer was NOT taken within 30 s of the noise ending\n");
    } else {
        std::printf("44 answer decoded %.0f ms after the noise ended (goal: within 2000 ms)\n",
                    answeredAt - noiseEnd);
    }
    port.setPortOpen(false);
    ::close(master);
    return answeredAt < 0 ? 1 : 0;
}

} // namespace
} // namespace kestrova

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    return kestrova::run(seconds > 0 ? seconds : 60);
}
