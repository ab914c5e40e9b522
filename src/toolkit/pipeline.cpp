#include "toolkit/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "toolkit/cpu_count.h"

namespace toolkit {

namespace {

using rec2txt::BlockStorage;
using rec2txt::Error;
using rec2txt::failed;
using rec2txt::kInfoBlockSize;
using rec2txt::Status;

// Where a slot stands. A slot goes round: the walk fills it, a worker
// formats it (unless it has no text), the consumer takes it, and it is free.
enum class SlotState : std::uint8_t { free, filled, formatting, ready };

struct Slot {
    std::unique_ptr<std::uint8_t[]> bytes;  // info block, flags, payload
    std::unique_ptr<char[]> text;
    std::unique_ptr<std::byte[]> item;  // the tool's item, as bytes
    BlockJob job{};
    Status failure{};  // of a worker's read of the payload
    std::size_t textLength = 0;
    SlotState state = SlotState::free;
};

// Where a worker decodes the samples of a block: every channel of the
// longest block the header allows.
using DecodeBuffer = std::unique_ptr<std::int16_t[]>;

std::size_t decodedSamplesCapacity(const rec2txt::FileHeader& header) {
    return static_cast<std::size_t>(rec2txt::samplesPerChannelCapacity(header)) *
           static_cast<std::size_t>(std::max(header.numChannels, 1));
}

template <typename T>
std::unique_ptr<T[]> allocateUntouched(std::size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

class Ring final : public detail::ErasedFeed {
  public:
    Ring(const rec2txt::Recording& recording, detail::ErasedStages& stages,
         const PipelineShape& shape, std::size_t itemSize)
        : recording_(recording),
          header_(recording.header()),
          stages_(stages),
          flagLen_(static_cast<std::size_t>(header_.flagLen)),
          storageBytes_(blockStorageBytes(header_)),
          textCapacity_(shape.textCapacity),
          itemSize_(std::max<std::size_t>(itemSize, 1)) {}

    // The slots, and a decode buffer for each worker.
    [[nodiscard]] bool allocate(std::size_t count, unsigned workers) {
        slots_.resize(count);
        for (Slot& slot : slots_) {
            slot.bytes = allocateUntouched<std::uint8_t>(storageBytes_);
            slot.text = allocateUntouched<char>(std::max<std::size_t>(textCapacity_, 1));
            slot.item = allocateUntouched<std::byte>(itemSize_);
            if (!slot.bytes || !slot.text || !slot.item) {
                return false;
            }
        }
        decodeBuffers_.resize(std::max(workers, 1U));
        for (DecodeBuffer& buffer : decodeBuffers_) {
            buffer = allocateUntouched<std::int16_t>(decodedSamplesCapacity(header_));
            if (!buffer) {
                return false;
            }
        }
        return true;
    }

    // Every stage on the calling thread, one entry at a time.
    void runInline() {
        inline_ = true;
        stages_.walk(*this);
    }

    // The walk here, the workers and the consumer on threads of their own.
    // Falls back to runInline when no thread can be started.
    void runThreaded(unsigned workers) {
        std::vector<std::thread> threads;
        try {
            for (unsigned k = 0; k < workers; ++k) {
                threads.emplace_back([this, k] { formatItems(decodeBuffers_[k].get()); });
            }
            threads.emplace_back([this] { consumeItems(); });
        } catch (const std::system_error&) {
            finish(threads);  // stops the workers that did start
            resetForInline();
            runInline();
            return;
        }
        consumerStarted_ = true;
        try {
            stages_.walk(*this);
        } catch (...) {
            finish(threads);
            throw;
        }
        finish(threads);
        // What a worker or the consumer threw, such as a lack of memory,
        // reaches the caller as it would on one thread.
        if (thrown_) {
            std::rethrow_exception(thrown_);
        }
    }

    BlockStorage storage() override {
        Slot& slot = slotOf(submitted_);
        if (!inline_) {
            std::unique_lock lock(mutex_);
            // After a stop no one takes the slot any more, but a worker may
            // still be formatting from its bytes.
            slotFreed_.wait(lock, [&] {
                return slot.state == SlotState::free ||
                       (stopped_ && slot.state != SlotState::formatting);
            });
        }
        std::uint8_t* bytes = slot.bytes.get();
        return {{bytes, kInfoBlockSize},
                {bytes + kInfoBlockSize, flagLen_},
                {bytes + kInfoBlockSize + flagLen_, storageBytes_ - kInfoBlockSize - flagLen_}};
    }

    bool submit(const BlockJob& job, const void* item) override {
        Slot& slot = slotOf(submitted_);
        if (inline_) {
            return submitInline(slot, job, item);
        }
        std::unique_lock lock(mutex_);
        if (stopped_) {
            return false;
        }
        fill(slot, job, item);
        slot.state = job.work ? SlotState::filled : SlotState::ready;
        ++submitted_;
        lock.unlock();
        if (job.work) {
            workReady_.notify_one();
        } else {
            itemReady_.notify_one();
        }
        return true;
    }

  private:
    Slot& slotOf(std::uint64_t sequence) { return slots_[sequence % slots_.size()]; }

    void fill(Slot& slot, const BlockJob& job, const void* item) const {
        slot.job = job;
        slot.failure = {};
        slot.textLength = 0;
        std::memcpy(slot.item.get(), item, itemSize_);
    }

    rec2txt::BlockSamples samplesOf(const Slot& slot) const {
        const std::uint8_t* bytes = slot.bytes.get();
        const auto payloadLength =
            static_cast<std::size_t>(std::max<std::int64_t>(slot.job.block.payloadLength, 0));
        return {{bytes + kInfoBlockSize, flagLen_},
                {bytes + kInfoBlockSize + flagLen_,
                 std::min(payloadLength, storageBytes_ - kInfoBlockSize - flagLen_)},
                slot.job.block.sampleCount,
                header_.numChannels,
                recording_.decodePath()};
    }

    // Reads the payload the walk passed over.
    [[nodiscard]] Status readPayload(Slot& slot) const {
        const auto length = static_cast<std::size_t>(slot.job.block.payloadLength);
        if (length > storageBytes_ - kInfoBlockSize - flagLen_) {
            return failed(Error::spanTooSmall);
        }
        std::size_t got = 0;
        const Status read =
            recording_.readAt(slot.job.block.offset + kInfoBlockSize + flagLen_,
                              std::span(slot.bytes.get() + kInfoBlockSize + flagLen_, length), got);
        if (!read.ok()) {
            return read;
        }
        return got < length ? failed(Error::cutPayload) : Status{};
    }

    // The block as format() sees it, its samples decoded into decoded when asked.
    BlockView viewOf(const Slot& slot, std::int16_t* decoded) const {
        BlockView view{samplesOf(slot), {}};
        if (slot.job.decode) {
            const std::span<std::int16_t> out(decoded, decodedSamplesCapacity(header_));
            const rec2txt::Result<std::int32_t> rows =
                rec2txt::decodeInterleaved(view.samples, out);
            const std::size_t count =
                rows ? static_cast<std::size_t>(*rows) *
                           static_cast<std::size_t>(std::max(header_.numChannels, 1))
                     : 0;
            view.interleaved = out.first(count);
        }
        return view;
    }

    void formatSlot(Slot& slot, std::int16_t* decoded) const {
        if (slot.job.payloadUnread && slot.job.block.payloadLength > 0) {
            slot.failure = readPayload(slot);
            if (!slot.failure.ok()) {
                return;
            }
        }
        slot.textLength = stages_.format(slot.item.get(), viewOf(slot, decoded),
                                         std::span<char>(slot.text.get(), textCapacity_));
    }

    std::span<const char> textOf(const Slot& slot) const {
        const bool made = slot.job.work && slot.failure.ok();
        return {slot.text.get(), made ? slot.textLength : 0};
    }

    bool consumeSlot(const Slot& slot) {
        return stages_.consume(slot.item.get(), slot.job, slot.failure, textOf(slot));
    }

    bool submitInline(Slot& slot, const BlockJob& job, const void* item) {
        if (stopped_) {
            return false;
        }
        fill(slot, job, item);
        if (job.work) {
            formatSlot(slot, decodeBuffers_[0].get());
        }
        stopped_ = !consumeSlot(slot);
        ++submitted_;
        return !stopped_;
    }

    // A worker: formats the next filled slot in file order until the walk
    // is done and nothing is left, or the consumer has stopped.
    void formatItems(std::int16_t* decoded) {
        std::unique_lock lock(mutex_);
        for (;;) {
            workReady_.wait(lock, [&] { return stopped_ || walkDone_ || next_ < submitted_; });
            if (stopped_) {
                return;
            }
            Slot* taken = nullptr;
            while (taken == nullptr && next_ < submitted_) {
                Slot& slot = slotOf(next_++);
                if (slot.state == SlotState::filled) {
                    slot.state = SlotState::formatting;
                    taken = &slot;
                }
            }
            if (taken == nullptr) {
                if (walkDone_) {
                    return;
                }
                continue;
            }
            lock.unlock();
            try {
                formatSlot(*taken, decoded);
            } catch (...) {
                keepThrown(std::current_exception());
            }
            lock.lock();
            taken->state = SlotState::ready;
            itemReady_.notify_one();  // the consumer may wait for this one
            if (stopped_) {
                slotFreed_.notify_one();  // and so may the walk, after a stop
            }
        }
    }

    // The consumer: takes the items in file order.
    void consumeItems() {
        std::unique_lock lock(mutex_);
        for (std::uint64_t sequence = 0;; ++sequence) {
            Slot& slot = slotOf(sequence);
            itemReady_.wait(lock, [&] {
                return stopped_ || (sequence < submitted_ && slot.state == SlotState::ready) ||
                       (walkDone_ && sequence == submitted_);
            });
            if (stopped_ || sequence == submitted_) {
                return;  // a worker threw, or the walk is done and every item taken
            }
            lock.unlock();
            bool goOn = false;
            std::exception_ptr thrown;
            try {
                goOn = consumeSlot(slot);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            slot.state = SlotState::free;
            if (!goOn) {
                if (thrown && !thrown_) {
                    thrown_ = thrown;
                }
                stopped_ = true;
                wakeAll();
                return;
            }
            slotFreed_.notify_one();
        }
    }

    // Stops the pipeline for what a worker threw.
    void keepThrown(std::exception_ptr thrown) {
        {
            const std::scoped_lock lock(mutex_);
            if (!thrown_) {
                thrown_ = std::move(thrown);
            }
            stopped_ = true;
        }
        wakeAll();
    }

    void wakeAll() {
        workReady_.notify_all();
        itemReady_.notify_all();
        slotFreed_.notify_all();
    }

    void finish(std::vector<std::thread>& threads) {
        {
            const std::scoped_lock lock(mutex_);
            walkDone_ = true;
            if (!consumerStarted_) {
                stopped_ = true;  // the workers alone: nothing would take their items
            }
        }
        wakeAll();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    void resetForInline() {
        submitted_ = 0;
        next_ = 0;
        walkDone_ = false;
        stopped_ = false;
        for (Slot& slot : slots_) {
            slot.state = SlotState::free;
        }
    }

    const rec2txt::Recording& recording_;
    const rec2txt::FileHeader& header_;
    detail::ErasedStages& stages_;
    const std::size_t flagLen_;
    const std::size_t storageBytes_;
    const std::size_t textCapacity_;
    const std::size_t itemSize_;
    std::vector<Slot> slots_;
    std::vector<DecodeBuffer> decodeBuffers_;  // one per worker
    bool inline_ = false;
    bool consumerStarted_ = false;

    std::mutex mutex_;
    std::condition_variable slotFreed_;  // the walk waits for its next slot
    std::condition_variable workReady_;  // workers wait for a filled slot
    std::condition_variable itemReady_;  // the consumer waits for the next item
    std::uint64_t submitted_ = 0;        // items submitted
    std::uint64_t next_ = 0;             // the next item a worker looks at
    bool walkDone_ = false;
    bool stopped_ = false;
    std::exception_ptr thrown_;  // the first a worker or the consumer threw
};

// Enough slots for every worker to hold one while the walk fills another
// and the consumer takes a third, as far as the budget allows.
std::size_t slotCount(const PipelineShape& shape, std::size_t slotBytes, unsigned workers) {
    const std::size_t affordable = shape.memoryBudget / std::max<std::size_t>(slotBytes, 1);
    return std::clamp<std::size_t>(affordable, 2, std::size_t{workers} + 3);
}

}  // namespace

std::size_t blockStorageBytes(const rec2txt::FileHeader& header) {
    using rec2txt::kMaxSamplesPerChannel;
    // An accepted block holds at most kMaxSamplesPerChannel samples of each
    // channel plus an incomplete last group, each of at most two bytes.
    const std::int64_t longestPayload =
        std::int64_t{2} * (kMaxSamplesPerChannel + 1) * std::max(header.numChannels, 1);
    const std::int64_t payload = std::min<std::int64_t>(header.payloadCapacity, longestPayload);
    return kInfoBlockSize + static_cast<std::size_t>(std::max(header.flagLen, 0)) +
           static_cast<std::size_t>(std::max<std::int64_t>(payload, 0));
}

namespace detail {

Status runErased(const rec2txt::Recording& recording, ErasedStages& stages,
                 const PipelineShape& shape, std::size_t itemSize) {
    const std::size_t slotBytes = blockStorageBytes(recording.header()) + shape.textCapacity;
    // Blocks too large for two slots within the budget go one at a time.
    const bool oneAtATime = 2 * slotBytes > shape.memoryBudget;
    const unsigned threads = oneAtATime ? 1 : threadCount(shape.threads);
    const std::size_t slots = threads == 1 ? 1 : slotCount(shape, slotBytes, threads);
    // A worker more than the slots that can be formatted at once, while the
    // walk fills one and the consumer takes another, would only wait.
    const unsigned workers =
        threads == 1
            ? 1
            : std::min(threads, static_cast<unsigned>(std::max<std::size_t>(slots - 2, 1)));
    Ring ring(recording, stages, shape, itemSize);
    if (!ring.allocate(slots, workers)) {
        return failed(Error::outOfMemory);
    }
    if (threads == 1) {
        ring.runInline();
    } else {
        ring.runThreaded(workers);
    }
    return {};
}

}  // namespace detail

}  // namespace toolkit
