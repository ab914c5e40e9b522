#include "rec2txt/pipeline.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace rec2txt {

namespace {

// Where a slot stands. A slot goes round: the walk fills it, a worker
// formats it (unless it has no text), the consumer takes it, and it is free.
enum class SlotState : std::uint8_t { free, filled, formatting, ready };

struct Slot {
    std::unique_ptr<std::uint8_t[]> bytes;  // info block, flags, payload
    std::unique_ptr<char[]> text;
    PipelineItem item{};
    std::size_t textLength = 0;
    SlotState state = SlotState::free;
};

template <typename T>
std::unique_ptr<T[]> allocateUntouched(std::size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

class Ring final : public PipelineFeed {
  public:
    Ring(const Recording& recording, PipelineStages& stages, const PipelineShape& shape)
        : recording_(recording),
          header_(recording.header()),
          stages_(stages),
          flagLen_(static_cast<std::size_t>(header_.flagLen)),
          storageBytes_(blockStorageBytes(header_)),
          textCapacity_(shape.textCapacity) {}

    [[nodiscard]] bool allocate(std::size_t count) {
        slots_.resize(count);
        for (Slot& slot : slots_) {
            slot.bytes = allocateUntouched<std::uint8_t>(storageBytes_);
            slot.text = allocateUntouched<char>(std::max<std::size_t>(textCapacity_, 1));
            if (!slot.bytes || !slot.text) {
                return false;
            }
        }
        return true;
    }

    // Every stage on the calling thread, one item at a time.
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
                threads.emplace_back([this] { formatItems(); });
            }
            threads.emplace_back([this] { consumeItems(); });
        } catch (const std::system_error&) {
            finish(threads);  // stops the workers that did start
            resetForInline();
            runInline();
            return;
        }
        consumerStarted_ = true;
        stages_.walk(*this);
        finish(threads);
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

    bool submit(const PipelineItem& item) override {
        Slot& slot = slotOf(submitted_);
        if (inline_) {
            return submitInline(slot, item);
        }
        std::unique_lock lock(mutex_);
        if (stopped_) {
            return false;
        }
        slot.item = item;
        slot.textLength = 0;
        slot.state = item.hasText ? SlotState::filled : SlotState::ready;
        ++submitted_;
        lock.unlock();
        if (item.hasText) {
            workReady_.notify_one();
        } else {
            itemReady_.notify_one();
        }
        return true;
    }

  private:
    Slot& slotOf(std::uint64_t sequence) { return slots_[sequence % slots_.size()]; }

    BlockSamples samplesOf(const Slot& slot) const {
        const std::uint8_t* bytes = slot.bytes.get();
        const auto payloadLength =
            static_cast<std::size_t>(std::max<std::int64_t>(slot.item.block.payloadLength, 0));
        return {{bytes + kInfoBlockSize, flagLen_},
                {bytes + kInfoBlockSize + flagLen_,
                 std::min(payloadLength, storageBytes_ - kInfoBlockSize - flagLen_)},
                slot.item.block.sampleCount,
                header_.numChannels,
                recording_.decodePath()};
    }

    // Reads the payload the walk passed over.
    [[nodiscard]] Status readPayload(Slot& slot) const {
        const auto length = static_cast<std::size_t>(slot.item.block.payloadLength);
        if (length > storageBytes_ - kInfoBlockSize - flagLen_) {
            return failed(Error::spanTooSmall);
        }
        std::size_t got = 0;
        const Status read =
            recording_.readAt(slot.item.block.offset + kInfoBlockSize + flagLen_,
                              std::span(slot.bytes.get() + kInfoBlockSize + flagLen_, length), got);
        if (!read.ok()) {
            return read;
        }
        return got < length ? failed(Error::cutPayload) : Status{};
    }

    void formatSlot(Slot& slot) const {
        if (slot.item.payloadUnread && slot.item.block.payloadLength > 0) {
            slot.item.failure = readPayload(slot);
            if (!slot.item.failure.ok()) {
                return;
            }
        }
        slot.textLength = stages_.format(slot.item, samplesOf(slot),
                                         std::span<char>(slot.text.get(), textCapacity_));
    }

    std::span<const char> textOf(const Slot& slot) const {
        const bool made = slot.item.hasText && slot.item.failure.ok();
        return {slot.text.get(), made ? slot.textLength : 0};
    }

    bool submitInline(Slot& slot, const PipelineItem& item) {
        if (stopped_) {
            return false;
        }
        slot.item = item;
        slot.textLength = 0;
        if (item.hasText) {
            formatSlot(slot);
        }
        stopped_ = !stages_.consume(slot.item, textOf(slot));
        ++submitted_;
        return !stopped_;
    }

    // A worker: formats the next filled slot in file order until the walk
    // is done and nothing is left, or the consumer has stopped.
    void formatItems() {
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
            formatSlot(*taken);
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
                return (sequence < submitted_ && slot.state == SlotState::ready) ||
                       (walkDone_ && sequence == submitted_);
            });
            if (sequence == submitted_) {
                return;  // the walk is done and every item taken
            }
            lock.unlock();
            const bool goOn = stages_.consume(slot.item, textOf(slot));
            lock.lock();
            slot.state = SlotState::free;
            if (!goOn) {
                stopped_ = true;
                wakeAll();
                return;
            }
            slotFreed_.notify_one();
        }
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

    const Recording& recording_;
    const FileHeader& header_;
    PipelineStages& stages_;
    const std::size_t flagLen_;
    const std::size_t storageBytes_;
    const std::size_t textCapacity_;
    std::vector<Slot> slots_;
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
};

// Enough slots for every worker to hold one while the walk fills another
// and the consumer takes a third, as far as the budget allows.
std::size_t slotCount(const PipelineShape& shape, std::size_t slotBytes, unsigned workers) {
    const std::size_t affordable = shape.memoryBudget / std::max<std::size_t>(slotBytes, 1);
    return std::clamp<std::size_t>(affordable, 2, std::size_t{workers} + 3);
}

}  // namespace

unsigned usableCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
}

std::int32_t samplesPerChannelCapacity(const FileHeader& header) {
    if (header.numChannels < 1) {
        return 0;
    }
    return std::min(kMaxSamplesPerChannel, header.sampleCapacity / header.numChannels);
}

std::size_t blockStorageBytes(const FileHeader& header) {
    // An accepted block holds at most kMaxSamplesPerChannel samples of each
    // channel plus an incomplete last group, each of at most two bytes.
    const std::int64_t longestPayload =
        std::int64_t{2} * (kMaxSamplesPerChannel + 1) * std::max(header.numChannels, 1);
    const std::int64_t payload = std::min<std::int64_t>(header.payloadCapacity, longestPayload);
    return kInfoBlockSize + static_cast<std::size_t>(std::max(header.flagLen, 0)) +
           static_cast<std::size_t>(std::max<std::int64_t>(payload, 0));
}

Status runPipeline(const Recording& recording, PipelineStages& stages, const PipelineShape& shape) {
    const unsigned threads = shape.threads == 0 ? usableCpuCount() : shape.threads;
    Ring ring(recording, stages, shape);
    const std::size_t slotBytes = blockStorageBytes(recording.header()) + shape.textCapacity;
    const std::size_t slots = threads == 1 ? 1 : slotCount(shape, slotBytes, threads);
    if (!ring.allocate(slots)) {
        return failed(Error::outOfMemory);
    }
    if (threads == 1) {
        ring.runInline();
        return {};
    }
    // A worker more than the slots that can be formatted at once, while the
    // walk fills one and the consumer takes another, would only wait.
    const auto formatting = static_cast<unsigned>(std::max<std::size_t>(slots - 2, 1));
    ring.runThreaded(std::min(threads, formatting));
    return {};
}

}  // namespace rec2txt
