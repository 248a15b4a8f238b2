#include "store/store_reading.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

namespace kestrova {

namespace {

// The readings of the whole program whose thread has not ended.
struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

Running& running() {
    // Never destroyed: a held thread may still end while the program's statics go.
    static Running* const all = new Running;
    return *all;
}

} // namespace

struct StoreReading::State {
    bool settled = false; // asking thread only: told, by the answer, the bound or a drop
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    bool threadEnded = false;
};

StoreReading::StoreReading(std::shared_ptr<State> state) : state_(std::move(state)) {}

void StoreReading::drop() {
    state_->settled = true;
}

bool StoreReading::underWay() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->threadEnded;
}

bool StoreReading::waitEnded(std::chrono::milliseconds wait) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->ended.wait_for(lock, wait, [this] { return state_->threadEnded; });
}

std::string NoAnswerText(const StoreTarget& target, std::chrono::seconds wait) {
    return "results store " + target.shown + ": no answer within " +
           std::to_string(wait.count()) + " s";
}

std::shared_ptr<StoreReading> StoreReading::startWork(
    const StoreTarget& target, std::chrono::seconds wait, Work work,
    std::function<void(const std::string&)> fail) {
    auto state = std::make_shared<State>();
    auto reading = std::make_shared<StoreReading>(state);
    // The answer and the bound are delivered to an object of the asking thread that outlives
    // the readings.
    QPointer<QObject> home = QCoreApplication::instance();
    if (home == nullptr || home->thread() != QThread::currentThread()) {
        state->threadEnded = true;
        state->settled = true;
        fail("results store " + target.shown + ": no event loop to answer on");
        return reading;
    }
    QTimer::singleShot(std::chrono::milliseconds(wait), home.data(),
                       [state, fail, text = NoAnswerText(target, wait)] {
                           if (!state->settled) {
                               state->settled = true;
                               fail(text);
                           }
                       });
    {
        std::lock_guard<std::mutex> lock(running().mutex);
        ++running().count;
    }
    // Detached: a server that never answers keeps this thread, not the asker nor its end.
    std::thread([target, work = std::move(work), state, home]() mutable {
        std::function<void()> deliver;
        {
            // Made, used and closed on this thread, as a connection must be.
            ShiftReaderOpening opening = ShiftReader::open(target);
            deliver = work(opening);
        }
        if (!home.isNull()) {
            QMetaObject::invokeMethod(
                home.data(),
                [state, deliver = std::move(deliver)] {
                    if (!state->settled) {
                        state->settled = true;
                        deliver();
                    }
                },
                Qt::QueuedConnection);
        }
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->threadEnded = true;
        }
        state->ended.notify_all();
        std::lock_guard<std::mutex> lock(running().mutex);
        --running().count;
        running().ended.notify_all();
    }).detach();
    return reading;
}

bool StoreReadingsEnded(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(running().mutex);
    return running().ended.wait_for(lock, wait, [] { return running().count == 0; });
}

void EndNowIfStoreReadingsHeld(int code, std::chrono::milliseconds wait) {
    if (StoreReadingsEnded(wait)) {
        return;
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace kestrova
