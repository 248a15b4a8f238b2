#include "runner/store_lookup.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace kestrova {

namespace {

// How long the end of a station waits for a lookup still under way.
constexpr std::chrono::seconds kEndWait{3};

} // namespace

struct StoreLookup::Shared {
    // Read and written on the asking thread only: the answers' delivery runs there too.
    bool alive = true;
    std::mutex mutex;
    std::condition_variable done;
    int running = 0; // lookups whose thread has not finished
};

StoreLookup::StoreLookup(StoreTarget target)
    : target_(std::move(target)), shared_(std::make_shared<Shared>()) {}

StoreLookup::~StoreLookup() {
    shared_->alive = false;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->done.wait_for(lock, kEndWait, [this] { return shared_->running == 0; });
}

void StoreLookup::history(const std::string& unitKey, const std::string& unit,
                          std::function<void(const Reading<UnitHistory>&)> done) {
    ask<UnitHistory>([unitKey, unit](ShiftReader& reader) { return reader.history(unitKey, unit); },
                     std::move(done));
}

void StoreLookup::figures(const ShiftQuery& query,
                          std::function<void(const Reading<ShiftFigures>&)> done) {
    ask<ShiftFigures>([query](ShiftReader& reader) { return reader.figures(query); },
                      std::move(done));
}

template <typename T>
void StoreLookup::ask(std::function<Reading<T>(ShiftReader&)> question,
                      std::function<void(const Reading<T>&)> done) {
    // The answer is delivered to an object of the asking thread that outlives the lookups.
    QPointer<QObject> home = QCoreApplication::instance();
    if (home == nullptr || home->thread() != QThread::currentThread()) {
        Reading<T> none;
        none.error = "results store " + target_.shown + ": no event loop to answer on";
        done(none);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        ++shared_->running;
    }
    // Detached: a server that never answers keeps this thread, not the station nor its end.
    std::thread([target = target_, question = std::move(question), done = std::move(done),
                 shared = shared_, home]() mutable {
        Reading<T> answer;
        {
            ShiftReaderOpening opening = ShiftReader::open(target);
            if (opening.reader) {
                answer = question(*opening.reader);
            } else {
                answer.error = opening.error;
            }
        }
        if (!home.isNull()) {
            QMetaObject::invokeMethod(
                home.data(),
                [answer = std::move(answer), done = std::move(done), shared]() {
                    if (shared->alive) {
                        done(answer);
                    }
                },
                Qt::QueuedConnection);
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        --shared->running;
        shared->done.notify_all();
    }).detach();
}

} // namespace kestrova
