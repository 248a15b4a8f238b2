#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "store/shift_reader.h"
#include "store/store_target.h"

// One reading of the results store on a thread of its own, over a connection made on that
// thread, with a bound on the wait: a server that hangs (its processes stopped, the kernel still
// answering for it) holds that thread, never the one that asked. The answer comes back on the
// asking thread through its event loop; once the bound has passed, the asker is told "no answer
// within N s" and a later answer is dropped. A thread held by a hung server cannot be ended:
// the program's end leaves it (EndNowIfStoreReadingsHeld) rather than wait for it.
namespace kestrova {

// How long a reading waits for the store unless told otherwise.
inline constexpr std::chrono::seconds kStoreAnswerWait{30};

class StoreReading {
public:
    // Opens a reader on `target` on a new thread and runs `read` there; `done` is called once,
    // later, on the asking thread (which must be the application's), with the answer or with
    // the reason there is none. Asked from any other thread, `done` is told so at once.
    template <typename T>
    static std::shared_ptr<StoreReading> start(const StoreTarget& target, std::chrono::seconds wait,
                                               std::function<Reading<T>(ShiftReader&)> read,
                                               std::function<void(const Reading<T>&)> done);

    // From the asking thread: `done` is never called after this.
    void drop();
    // True while the reading's thread has not ended (a hung server may hold it long after the
    // asker was told).
    bool underWay() const;
    // Until the thread has ended, at most `wait`; true when it has.
    bool waitEnded(std::chrono::milliseconds wait) const;

    struct State;
    explicit StoreReading(std::shared_ptr<State> state);

private:
    // The reader's side runs on the new thread and gives back what to call on the asking one.
    using Work = std::function<std::function<void()>(ShiftReaderOpening&)>;
    static std::shared_ptr<StoreReading> startWork(const StoreTarget& target,
                                                   std::chrono::seconds wait, Work work,
                                                   std::function<void(const std::string&)> fail);

    std::shared_ptr<State> state_;
};

// The words for a store that did not answer: "results store TARGET: no answer within N s".
std::string NoAnswerText(const StoreTarget& target, std::chrono::seconds wait);

// Until every reading of the program has ended, at most `wait`; true when they have.
bool StoreReadingsEnded(std::chrono::milliseconds wait);

// For the program's end: when a reading is still held after `wait`, the standard streams are
// flushed and the process ends with `code` at once, touching nothing the held thread uses
// (its connection, the database layer, the libraries it runs in). Returns otherwise.
void EndNowIfStoreReadingsHeld(int code, std::chrono::milliseconds wait);

template <typename T>
std::shared_ptr<StoreReading> StoreReading::start(const StoreTarget& target,
                                                  std::chrono::seconds wait,
                                                  std::function<Reading<T>(ShiftReader&)> read,
                                                  std::function<void(const Reading<T>&)> done) {
    auto told = std::make_shared<std::function<void(const Reading<T>&)>>(std::move(done));
    return startWork(
        target, wait,
        [read = std::move(read), told](ShiftReaderOpening& opening) -> std::function<void()> {
            Reading<T> answer;
            if (opening.reader) {
                answer = read(*opening.reader);
            } else {
                answer.error = opening.error;
            }
            return [answer = std::move(answer), told] { (*told)(answer); };
        },
        [told](const std::string& error) {
            Reading<T> none;
            none.error = error;
            (*told)(none);
        });
}

} // namespace kestrova
