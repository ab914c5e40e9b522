/*
 * Packs pieces into miniSEED records on threads that share one queue under mutex_. submit() queues
 * a job; packOn() takes the oldest, packs it with the lock released and marks it done, which wakes
 * wait(). The stream and samples a job points to must stay in place until then.
 */
#include "rectool/archive/piece_packer.h"

#include <new>
#include <system_error>

namespace rectool {

PiecePacker::~PiecePacker() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so that no packer checks it and then sleeps through the notice.
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& packer : packers_) {
        packer.join();
    }
}

std::shared_ptr<PiecePacker::Job> PiecePacker::submit(const MseedStream& stream,
                                                      std::vector<TimedSamples> piece) {
    auto job = std::make_shared<Job>();
    job->stream = &stream;
    job->piece = std::move(piece);
    prepareMseedPacking();
    // Starts at most one thread per call, until threads_ of them run.
    if (packers_.size() < threads_) {
        try {
            packers_.emplace_back([this] { packOn(); });
        } catch (const std::system_error&) {
            // Fewer packers, or none: then each job is packed here.
        }
    }
    if (packers_.empty()) {
        std::vector<std::int32_t> scratch;
        job->failed = !packMseedRecords(stream, job->piece, job->records, MseedFlush::all, scratch);
        job->done = true;
        return job;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back(job);
    }
    work_.notify_one();
    return job;
}

void PiecePacker::packOn() {
    std::vector<std::int32_t> scratch;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        work_.wait(lock, [this] { return ending_ || !queued_.empty(); });
        // Empty only when ending_ is set, so jobs still queued are packed before the threads end.
        if (queued_.empty()) {
            return;
        }
        const std::shared_ptr<Job> job = queued_.front();
        queued_.pop_front();
        lock.unlock();
        bool failed = false;
        try {
            failed =
                !packMseedRecords(*job->stream, job->piece, job->records, MseedFlush::all, scratch);
        } catch (const std::bad_alloc&) {
            // Left uncaught, it would end the program.
            failed = true;
        }
        lock.lock();
        job->failed = failed;
        job->done = true;
        done_.notify_all();
    }
}

void PiecePacker::wait(Job& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&job] { return job.done; });
}

}  // namespace rectool
