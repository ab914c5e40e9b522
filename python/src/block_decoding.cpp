/*
 * Spreads decode jobs over threads that share one JobQueue, while each thread has a BlockDecoder
 * with buffers of its own. decodeBlocks makes the decoders and the queue, starts the workers and
 * takes part itself; work then takes runs of jobs until none is left or one has failed. For each
 * job the decoder reads the block again, checks it against the scan, decodes all its rows and
 * keeps those asked for. Output is written without a lock, so no two jobs may share rows of data
 * or times, and the recording must be one that several threads can read at any offset.
 */
#include "block_decoding.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "toolkit/cpu_count.h"

namespace recpy {

namespace {

using rec2txt::Error;
using rec2txt::Status;

// Compares only the check id, size, tick and date; readBlock compares the sample count separately,
// from the flags.
bool sameBlock(const rec2txt::InfoBlock& now, const rec2txt::BlockInfo& scanned) {
    return now.checkId == rec2txt::kCheckId && now.blockSize == scanned.info.blockSize &&
           now.blockTick == scanned.info.blockTick && now.blockDate == scanned.info.blockDate;
}

// Channels count from 1: of three channels, {1, 2, 3} passes, while {1, 3, 2} and {1, 2} do not
// and take the slower decodeChannels.
bool isEveryChannelInOrder(std::span<const std::int32_t> channels, std::int32_t numChannels) {
    if (channels.size() != static_cast<std::size_t>(numChannels)) {
        return false;
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i] != static_cast<std::int32_t>(i) + 1) {
            return false;
        }
    }
    return true;
}

// One thread's buffers: a block's bytes, and its samples when only some of
// them are wanted.
class BlockDecoder {
  public:
    // Keeps a reference and a span, not copies, so the recording and the channel list must outlive
    // the decoder.
    BlockDecoder(const rec2txt::Recording& recording, std::span<const std::int32_t> channels)
        : recording_(recording),
          channels_(channels),
          allInOrder_(isEveryChannelInOrder(channels, recording.header().numChannels)) {}

    Status decode(const DecodeJob& job) {
        const rec2txt::BlockInfo& scanned = job.block->block.info;
        const rec2txt::Result<rec2txt::BlockSamples> block = readBlock(scanned);
        if (!block) {
            return block.status();
        }
        const std::size_t width = channels_.size();
        const auto rows = static_cast<std::size_t>(scanned.samplesPerChannel);
        const bool whole = job.samples.first == 0 && job.samples.count == scanned.samplesPerChannel;
        std::int16_t* into = job.data;
        // The decoders give whole blocks, so a part goes through partial_ first; a whole block is
        // decoded in place and saves the copy.
        if (!whole) {
            partial_.resize(rows * width);
            into = partial_.data();
        }
        const std::span<std::int16_t> out(into, rows * width);
        const auto decoded = allInOrder_ ? rec2txt::decodeInterleaved(*block, out)
                                         : rec2txt::decodeChannels(*block, channels_, out);
        if (!decoded || *decoded != scanned.samplesPerChannel) {
            return rec2txt::failed(Error::recordingChanged);
        }
        const auto count = static_cast<std::size_t>(job.samples.count);
        if (!whole) {
            // Rows are width values long: with first 100, count 50 and two channels, 100 values
            // are copied from index 200 on.
            std::memcpy(job.data, into + static_cast<std::size_t>(job.samples.first) * width,
                        count * width * sizeof(std::int16_t));
        }
        const std::int32_t msPerSample = recording_.header().msPerSample;
        const rec2txt::UnixMs first =
            job.block->block.start + std::int64_t{job.samples.first} * msPerSample;
        // Instants count from the block's start, not the part's: at 4 ms a sample, a part with
        // first 100 begins 400 ms after it.
        for (std::size_t i = 0; i < count; ++i) {
            job.times[i] = first + static_cast<std::int64_t>(i) * msPerSample;
        }
        return {};
    }

  private:
    // The block's info block, flags and payload in one read; a block that
    // reads differently from the scan was changed since.
    rec2txt::Result<rec2txt::BlockSamples> readBlock(const rec2txt::BlockInfo& scanned) {
        const auto flagLen = static_cast<std::size_t>(recording_.header().flagLen);
        const std::size_t length =
            rec2txt::kInfoBlockSize + flagLen + static_cast<std::size_t>(scanned.payloadLength);
        // Not cleared: only what the file holds is touched.
        if (capacity_ < length) {
            bytes_.reset(new (std::nothrow) std::uint8_t[length]);
            // A failed allocation leaves capacity 0, so that a later call does not take the null
            // buffer for one large enough.
            capacity_ = bytes_ ? length : 0;
            if (!bytes_) {
                return rec2txt::failed(Error::outOfMemory);
            }
        }
        // Limited to this block's length, as the buffer may be larger from an earlier block.
        const std::span<std::uint8_t> all(bytes_.get(), length);
        std::size_t got = 0;
        const Status read = recording_.readAt(scanned.offset, all, got);
        if (!read.ok()) {
            return read;
        }
        if (got < length) {
            return rec2txt::failed(Error::recordingChanged);
        }
        const rec2txt::InfoBlock now =
            rec2txt::parseInfoBlock(all.first<rec2txt::kInfoBlockSize>());
        const std::span<const std::uint8_t> flags = all.subspan(rec2txt::kInfoBlockSize, flagLen);
        const std::span<const std::uint8_t> payload =
            all.subspan(rec2txt::kInfoBlockSize + flagLen);
        // The count must match before the samples are handed on, because decode sizes its output
        // from the scan's figures.
        if (!sameBlock(now, scanned) ||
            rec2txt::countSamples(flags, static_cast<std::int32_t>(scanned.payloadLength),
                                  recording_.decodePath()) != scanned.sampleCount) {
            return rec2txt::failed(Error::recordingChanged);
        }
        // flags and payload point into bytes_, so the result holds only until the next readBlock.
        return rec2txt::BlockSamples{flags, payload, scanned.sampleCount,
                                     recording_.header().numChannels, recording_.decodePath()};
    }

    const rec2txt::Recording& recording_;
    std::span<const std::int32_t> channels_;
    bool allInOrder_;  // rows as stored, which the faster walk gives
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
    std::vector<std::int16_t> partial_;
};

// Jobs handed out in runs of consecutive blocks, so that each thread fills
// memory pages of its own (a fresh page is cleared by the thread that first
// touches it, and the others wait for it), and runs short enough that the
// threads finish together; the first failure stops them all.
class JobQueue {
  public:
    // About four runs a thread, and at least one job each: 1000 jobs on 4 threads give runs of 62,
    // 10 jobs give runs of 1. threads must not be 0, as it divides.
    JobQueue(std::span<const DecodeJob> jobs, unsigned threads)
        : jobs_(jobs), run_(std::max<std::size_t>(1, jobs.size() / (std::size_t{threads} * 4))) {}

    std::span<const DecodeJob> take() {
        if (failed_.load(std::memory_order_relaxed)) {
            return {};
        }
        // The atomic add alone gives each caller a different run; relaxed order is enough because
        // the jobs do not change while threads run. With 1000 jobs in runs of 62, the last run
        // starts at 992 and holds 8.
        const std::size_t first = next_.fetch_add(run_, std::memory_order_relaxed);
        if (first >= jobs_.size()) {
            return {};
        }
        return jobs_.subspan(first, std::min(run_, jobs_.size() - first));
    }

    void fail(const Status& status) {
        const std::lock_guard lock(mutex_);
        // Only the first failure is kept; later ones find the flag already set.
        if (!failed_.exchange(true)) {
            failure_ = status;
        }
    }

    Status failure() {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

  private:
    std::span<const DecodeJob> jobs_;
    std::size_t run_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    Status failure_{};
};

// After a failure elsewhere, a thread still finishes the run it holds and stops at its next
// take().
void work(JobQueue& queue, BlockDecoder& decoder) {
    try {
        for (std::span<const DecodeJob> run = queue.take(); !run.empty(); run = queue.take()) {
            for (const DecodeJob& job : run) {
                if (const Status status = decoder.decode(job); !status.ok()) {
                    queue.fail(status);
                    return;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // partial_ can throw when it grows, and an exception that left a thread's function would
        // end the process.
        queue.fail(rec2txt::failed(Error::outOfMemory));
    }
}

}  // namespace

Status decodeBlocks(const rec2txt::Recording& recording, std::span<const DecodeJob> jobs,
                    std::span<const std::int32_t> channels, unsigned threads) {
    // No more threads than jobs, so an empty list gives 0 and returns before JobQueue divides by
    // it.
    threads =
        static_cast<unsigned>(std::min<std::size_t>(toolkit::threadCount(threads), jobs.size()));
    if (threads == 0) {
        return {};  // nothing to decode
    }
    std::vector<BlockDecoder> decoders;
    // All decoders are in place before the first thread starts, since workers hold references into
    // this vector.
    decoders.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        decoders.emplace_back(recording, channels);
    }
    JobQueue queue(jobs, threads);
    std::vector<std::thread> workers;
    // Fewer threads than asked for, when the system has no more to give.
    for (unsigned t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(work, std::ref(queue), std::ref(decoders[t]));
        } catch (const std::system_error&) {
            // The jobs are not assigned to threads beforehand, so those that did start, or the
            // calling thread alone, take them all.
            break;
        }
    }
    work(queue, decoders[0]);
    // Workers use the queue and decoders of this call, so all must have ended before it returns.
    for (std::thread& worker : workers) {
        worker.join();
    }
    return queue.failure();
}

}  // namespace recpy
