/*
 * Splits a round of writes over a fixed set of threads. run() publishes the job under the mutex,
 * raises the round number and does share 0 itself, while each helper wakes, does its share and
 * counts itself out. The job fields hold one round, so calls of run() must not overlap.
 */
#include "rectool/parallel_writes.h"

namespace rectool {

ParallelWrites::ParallelWrites(unsigned threads) : threads_(threads < 1 ? 1 : threads) {
    for (unsigned id = 1; id < threads_; ++id) {
        helpers_.emplace_back([this, id] { help(id); });
    }
}

ParallelWrites::~ParallelWrites() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    started_.notify_all();
    for (std::thread& helper : helpers_) {
        helper.join();
    }
}

void ParallelWrites::share(unsigned id) const {
    // With 3 threads and 7 outputs, thread 0 takes 0, 3 and 6, thread 1 takes 1 and 4, and thread
    // 2 takes 2 and 5.
    for (std::size_t k = id; k < count_; k += threads_) {
        (*write_)(k);
    }
}

void ParallelWrites::help(unsigned id) {
    std::size_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Comparing round numbers lets a helper that was not yet waiting at the notification still
        // see the new round, and keeps it from doing one twice.
        started_.wait(lock, [&] { return ending_ || round_ != seen; });
        if (ending_) {
            return;
        }
        seen = round_;
        lock.unlock();
        share(id);
        lock.lock();
        if (--busy_ == 0) {
            finished_.notify_one();
        }
    }
}

void ParallelWrites::run(std::size_t count, const std::function<void(std::size_t)>& write) {
    if (helpers_.empty() || count < 2) {
        for (std::size_t k = 0; k < count; ++k) {
            write(k);
        }
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        count_ = count;
        write_ = &write;
        busy_ = static_cast<unsigned>(helpers_.size());
        ++round_;
    }
    started_.notify_all();
    share(0);
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return busy_ == 0; });
}

}  // namespace rectool
