#include "toolkit/pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "toolkit/cpu_count.h"
#include "word_wait.h"

namespace toolkit {

namespace {

using rec2txt::BlockStorage;
using rec2txt::Error;
using rec2txt::failed;
using rec2txt::kInfoBlockSize;
using rec2txt::Status;

// Where a slot stands. A slot goes round: the walk fills it, a worker
// formats it (unless it has no text), the consumer takes it, and it is free
// for the entry a ring's length later. Its state word holds the phase, the
// lap of the ring of the entry it holds (sequence / slot count), and two
// bits for waiting: kSleeper, set by a thread that sleeps on the word, and
// kPoked, flipped to wake such a thread for a change of the ring's flags.
enum Phase : std::uint32_t { kFree = 0, kFilled = 1, kFormatting = 2, kReady = 3 };

constexpr std::uint32_t kPhaseBits = 2;
constexpr std::uint32_t kLapMask = (std::uint32_t{1} << 28) - 1;
constexpr std::uint32_t kPoked = std::uint32_t{1} << 30;
constexpr std::uint32_t kSleeper = std::uint32_t{1} << 31;

constexpr std::uint32_t stateOf(std::uint64_t lap, Phase phase) {
    return (static_cast<std::uint32_t>(lap) & kLapMask) << kPhaseBits | phase;
}

constexpr std::uint32_t bare(std::uint32_t word) {
    return word & ~(kPoked | kSleeper);
}

using detail::WaitWord;

// Sets a word, waking whoever sleeps on it.
void setState(WaitWord& word, std::uint32_t state) {
    if ((word.exchange(state, std::memory_order_acq_rel) & kSleeper) != 0) {
        detail::wakeAll(word);
    }
}

// Wakes whoever sleeps on a word, for a change they check elsewhere.
void poke(WaitWord& word) {
    if ((word.fetch_xor(kPoked, std::memory_order_acq_rel) & kSleeper) != 0) {
        detail::wakeAll(word);
    }
}

// Waits until done() holds, spinning for up to spin, then sleeping on word
// between its changes.
template <typename Done>
void awaitOn(WaitWord& word, std::chrono::nanoseconds spin, Done done) {
    if (detail::spinUntil(spin, done)) {
        return;
    }
    for (;;) {
        std::uint32_t now = word.load(std::memory_order_acquire);
        if (done()) {
            return;
        }
        if ((now & kSleeper) == 0) {
            if (!word.compare_exchange_weak(now, now | kSleeper, std::memory_order_acq_rel)) {
                continue;
            }
            now |= kSleeper;
        }
        detail::sleepWhile(word, now);
    }
}

struct alignas(64) Slot {
    std::unique_ptr<std::uint8_t[]> bytes;  // info block, flags, payload
    std::unique_ptr<char[]> text;
    std::unique_ptr<std::byte[]> item;  // the tool's item, as bytes
    BlockJob job{};
    Status failure{};  // of a worker's read
    std::size_t textLength = 0;
    WaitWord state{stateOf(0, kFree)};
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

bool sameBlock(const rec2txt::InfoBlock& now, const rec2txt::InfoBlock& before) {
    return now.checkId == before.checkId && now.statusFlags == before.statusFlags &&
           now.alarmChans == before.alarmChans && now.blockDate == before.blockDate &&
           now.blockTick == before.blockTick && now.blockSize == before.blockSize;
}

// The ring of slots, and the threads' hand-offs through it. No lock: each
// slot's state word tells whose it is, the walk publishes entries by their
// count, and workers claim them one by one in file order. No thread waits
// for another to consume: the thread that makes the oldest entry ready
// takes it, and every one after it that is ready, to the consumer (one
// thread at a time). A thread with nothing to do spins for a moment, then
// sleeps on the word it waits for: the walk on the slot it fills next,
// workers on workSignal_, of which the walk wakes one for an entry only
// when no worker is awake to take it.
class Ring final : public detail::ErasedFeed {
  public:
    Ring(const rec2txt::Recording& recording, detail::ErasedStages& stages,
         const PipelineShape& shape, std::size_t itemSize, std::chrono::nanoseconds spin)
        : spin_(spin),
          recording_(recording),
          header_(recording.header()),
          stages_(stages),
          flagLen_(static_cast<std::size_t>(header_.flagLen)),
          storageBytes_(blockStorageBytes(header_)),
          textCapacity_(shape.textCapacity),
          itemSize_(std::max<std::size_t>(itemSize, 1)) {}

    // The slots, and a decode buffer for each worker.
    // What an earlier call had is let go of first.
    [[nodiscard]] bool allocate(std::size_t count, unsigned workers) {
        slots_.reset();
        decodeBuffers_.clear();
        slots_.reset(new (std::nothrow) Slot[count]);
        if (!slots_) {
            return false;
        }
        slotCount_ = count;
        for (std::size_t k = 0; k < count; ++k) {
            Slot& slot = slots_[k];
            slot.bytes = allocateUntouched<std::uint8_t>(storageBytes_);
            slot.text = allocateUntouched<char>(std::max<std::size_t>(textCapacity_, 1));
            slot.item = allocateUntouched<std::byte>(itemSize_);
            if (!slot.bytes || !slot.text || !slot.item) {
                return false;
            }
        }
        try {
            decodeBuffers_.resize(std::max(workers, 1U));
        } catch (const std::bad_alloc&) {
            return false;
        }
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

    // The walk here, the workers on threads of their own. Falls back to
    // runInline when no thread can be started. What a stage throws on any
    // thread stops every stage and is thrown from here once no thread runs,
    // as it would be on one thread.
    void runThreaded(unsigned workers) {
        std::vector<std::thread> threads;
        workersLeft_.store(workers);
        try {
            for (unsigned k = 0; k < workers; ++k) {
                threads.emplace_back([this, k] { formatItems(decodeBuffers_[k].get()); });
            }
        } catch (const std::system_error&) {
            workersLeft_.fetch_sub(workers - static_cast<unsigned>(threads.size()));
            if (threads.empty()) {
                runInline();
                return;
            }
        }
        try {
            stages_.walk(*this);
        } catch (...) {
            keepThrown(std::current_exception());
        }
        finish(threads);
        if (thrown_) {
            std::rethrow_exception(thrown_);
        }
    }

    BlockStorage storage() override {
        Slot& slot = slotOf(walked_);
        if (!inline_) {
            awaitSlot(slot, stateOf(lapOf(walked_), kFree));
        }
        std::uint8_t* bytes = slot.bytes.get();
        return {{bytes, kInfoBlockSize},
                {bytes + kInfoBlockSize, flagLen_},
                {bytes + kInfoBlockSize + flagLen_, storageBytes_ - kInfoBlockSize - flagLen_}};
    }

    bool submit(const BlockJob& job, const void* item) override {
        Slot& slot = slotOf(walked_);
        if (inline_) {
            return submitInline(slot, job, item);
        }
        if (stopped_.load()) {
            return false;
        }
        fill(slot, job, item);
        const bool forWorker = hasWork(job);
        setState(slot.state, stateOf(lapOf(walked_), forWorker ? kFilled : kReady));
        submitted_.store(++walked_);
        if (!forWorker) {
            consumeReady();
        } else if (spinners_.load() == 0 && sleepers_.load() > 0) {
            workSignal_.fetch_add(1);
            detail::wakeOne(workSignal_);
        }
        return !stopped_.load();
    }

  private:
    static bool hasWork(const BlockJob& job) { return job.work || job.unread; }

    Slot& slotOf(std::uint64_t sequence) { return slots_[sequence % slotCount_]; }
    [[nodiscard]] std::uint64_t lapOf(std::uint64_t sequence) const {
        return sequence / slotCount_;
    }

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

    // Reads the whole block the walk knew from an earlier pass, and checks
    // that it is still that block.
    [[nodiscard]] Status readWholeBlock(Slot& slot) const {
        const rec2txt::BlockInfo& known = slot.job.block;
        const std::size_t length =
            kInfoBlockSize + flagLen_ +
            static_cast<std::size_t>(std::max<std::int64_t>(known.payloadLength, 0));
        if (length > storageBytes_) {
            return failed(Error::spanTooSmall);
        }
        std::size_t got = 0;
        const Status read =
            recording_.readAt(known.offset, std::span(slot.bytes.get(), length), got);
        if (!read.ok()) {
            return read;
        }
        if (got < length) {
            return failed(Error::recordingChanged);
        }
        const rec2txt::InfoBlock now = rec2txt::parseInfoBlock(
            std::span<const std::uint8_t, kInfoBlockSize>(slot.bytes.get(), kInfoBlockSize));
        const bool same =
            sameBlock(now, known.info) &&
            rec2txt::countSamples(std::span(slot.bytes.get() + kInfoBlockSize, flagLen_),
                                  static_cast<std::int32_t>(known.payloadLength),
                                  recording_.decodePath()) == known.sampleCount;
        return same ? Status{} : failed(Error::recordingChanged);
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
        if (slot.job.unread) {
            slot.failure = readWholeBlock(slot);
        } else if (slot.job.payloadUnread && slot.job.block.payloadLength > 0) {
            slot.failure = readPayload(slot);
        }
        if (!slot.failure.ok() || !slot.job.work) {
            return;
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
        if (stopped_.load(std::memory_order_relaxed)) {
            return false;
        }
        fill(slot, job, item);
        if (hasWork(job)) {
            formatSlot(slot, decodeBuffers_[0].get());
        }
        const bool goOn = consumeSlot(slot);
        stopped_.store(!goOn, std::memory_order_relaxed);
        ++walked_;
        return goOn;
    }

    // The next entry for a worker in file order, if the walk has submitted it.
    [[nodiscard]] bool claim(std::uint64_t& sequence) {
        std::uint64_t next = claimed_.load();
        while (next < submitted_.load()) {
            if (claimed_.compare_exchange_weak(next, next + 1)) {
                sequence = next;
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] bool workersDone() const {
        return stopped_.load() || (walkDone_.load() && claimed_.load() >= submitted_.load());
    }

    // Until there is an entry to claim, or none will come. Sleeps only
    // after a spin, and counts itself, so that the walk wakes a sleeper
    // only for an entry no awake worker will take.
    void awaitWork() {
        const auto more = [&] {
            return stopped_.load() || walkDone_.load() || claimed_.load() < submitted_.load();
        };
        spinners_.fetch_add(1);
        const bool found = detail::spinUntil(spin_, more);
        if (!found) {
            sleepers_.fetch_add(1);
        }
        spinners_.fetch_sub(1);
        if (found) {
            return;
        }
        for (;;) {
            const std::uint32_t signal = workSignal_.load();
            if (more()) {
                break;
            }
            detail::sleepWhile(workSignal_, signal);
        }
        sleepers_.fetch_sub(1);
    }

    // Formats the entry if it is the worker's: one with work that no one
    // else has taken.
    void formatEntry(std::uint64_t sequence, std::int16_t* decoded) {
        Slot& slot = slotOf(sequence);
        const std::uint32_t filled = stateOf(lapOf(sequence), kFilled);
        std::uint32_t now = slot.state.load();
        do {
            if (bare(now) != filled) {
                return;  // an entry without work, or long taken
            }
        } while (!slot.state.compare_exchange_weak(
            now, (now & kSleeper) | stateOf(lapOf(sequence), kFormatting)));
        if (!stopped_.load()) {
            try {
                formatSlot(slot, decoded);
            } catch (...) {
                keepThrown(std::current_exception());
            }
        }
        setState(slot.state, stateOf(lapOf(sequence), kReady));
    }

    // Claims and formats one entry, and takes what is ready to the
    // consumer. False when there was none to claim.
    bool formatOne(std::int16_t* decoded) {
        std::uint64_t sequence = 0;
        if (!claim(sequence)) {
            return false;
        }
        formatEntry(sequence, decoded);
        consumeReady();
        return true;
    }

    // Gives the consumer every entry that is ready, in file order, unless
    // another thread is at it: that one then finds this thread's entry.
    void consumeReady() {
        for (;;) {
            if (consuming_.exchange(true)) {
                return;
            }
            std::uint64_t next = consumed_.load();
            while (!stopped_.load() && isReady(next)) {
                Slot& slot = slotOf(next);
                bool goOn = false;
                try {
                    goOn = consumeSlot(slot);
                } catch (...) {
                    keepThrown(std::current_exception());
                }
                setState(slot.state, stateOf(lapOf(next) + 1, kFree));
                consumed_.store(++next);
                if (!goOn) {
                    stopped_.store(true);
                    wakeEveryone();
                }
            }
            consuming_.store(false);
            // One made ready while this thread was letting go is taken now.
            if (stopped_.load() || !isReady(consumed_.load())) {
                return;
            }
        }
    }

    [[nodiscard]] bool isReady(std::uint64_t sequence) {
        return bare(slotOf(sequence).state.load()) == stateOf(lapOf(sequence), kReady);
    }

    // A worker: formats the entries it claims until the walk is done and
    // nothing is left, or the consumer has stopped.
    void formatItems(std::int16_t* decoded) {
        for (;;) {
            if (formatOne(decoded)) {
                continue;
            }
            if (workersDone()) {
                break;
            }
            awaitWork();
        }
        if (workersLeft_.fetch_sub(1) == 1) {
            detail::wakeAll(workersLeft_);
        }
    }

    void awaitWorkersGone() {
        for (std::uint32_t left = workersLeft_.load(); left != 0; left = workersLeft_.load()) {
            detail::sleepWhile(workersLeft_, left);
        }
    }

    // The walk, until a slot is in the given state: it takes what is ready
    // to the consumer meanwhile. (It reads only what the walk reads, so
    // that the calling thread's reads are the same from run to run.) After
    // a stop, until no worker can still touch any slot.
    void awaitSlot(Slot& slot, std::uint32_t state) {
        const auto there = [&] { return bare(slot.state.load()) == state || stopped_.load(); };
        while (!there()) {
            consumeReady();
            awaitOn(slot.state, spin_, there);
        }
        if (bare(slot.state.load()) != state) {
            awaitWorkersGone();  // stopped: a worker may still read into it or format from it
        }
    }

    // Stops the pipeline for what a stage threw; the first is kept.
    void keepThrown(std::exception_ptr thrown) {
        {
            const std::scoped_lock lock(thrownMutex_);
            if (!thrown_) {
                thrown_ = std::move(thrown);
            }
        }
        stopped_.store(true);
        wakeEveryone();
    }

    // After a change of walkDone_ or stopped_.
    void wakeEveryone() {
        for (std::size_t k = 0; k < slotCount_; ++k) {
            poke(slots_[k].state);
        }
        workSignal_.fetch_add(1);
        detail::wakeAll(workSignal_);
    }

    // After the walk: helps until every entry is taken, or the consumer
    // has stopped.
    void finish(std::vector<std::thread>& threads) {
        walkDone_.store(true);
        wakeEveryone();
        for (std::uint64_t oldest = consumed_.load(); !stopped_.load() && oldest < walked_;
             oldest = consumed_.load()) {
            awaitSlot(slotOf(oldest), stateOf(lapOf(oldest) + 1, kFree));
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    const std::chrono::nanoseconds spin_;  // before a thread with nothing to do sleeps
    const rec2txt::Recording& recording_;
    const rec2txt::FileHeader& header_;
    detail::ErasedStages& stages_;
    const std::size_t flagLen_;
    const std::size_t storageBytes_;
    const std::size_t textCapacity_;
    const std::size_t itemSize_;
    std::unique_ptr<Slot[]> slots_;
    std::size_t slotCount_ = 0;
    std::vector<DecodeBuffer> decodeBuffers_;  // one per worker
    bool inline_ = false;
    std::uint64_t walked_ = 0;  // the walk's: entries it has submitted

    // Each on a cache line of its own: the threads that write them differ.
    alignas(64) std::atomic<std::uint64_t> submitted_{0};  // the walk's
    alignas(64) std::atomic<std::uint64_t> claimed_{0};    // the workers': the next to claim
    alignas(64) std::atomic<bool> consuming_{false};       // a thread is taking entries
    std::atomic<std::uint64_t> consumed_{0};               // entries taken
    alignas(64) WaitWord workSignal_{0};                   // workers sleep on it
    std::atomic<std::uint32_t> spinners_{0};               // workers awake, waiting
    std::atomic<std::uint32_t> sleepers_{0};               // workers asleep, or about to be
    alignas(64) std::atomic<bool> walkDone_{false};
    std::atomic<bool> stopped_{false};  // by the consumer, or for what a stage threw
    WaitWord workersLeft_{0};           // running formatItems
    std::mutex thrownMutex_;
    std::exception_ptr thrown_;  // the first a stage threw on any thread
};

// Room for every thread to format an entry while the ones before it wait
// to be taken, and as many again to even out the threads' pace, as far as
// the budget allows.
std::size_t slotCount(const PipelineShape& shape, std::size_t slotBytes, unsigned threads) {
    const std::size_t affordable = shape.memoryBudget / std::max<std::size_t>(slotBytes, 1);
    return std::clamp<std::size_t>(affordable, 2, 2 * std::size_t{threads} + 2);
}

// Spinning before sleeping pays where a wake-up costs tens of microseconds,
// as on virtual machines, but only while the threads have nearly a
// processor each: otherwise a spinning thread holds back a working one.
// (Measured: the walk and a worker per processor gain from it, the walk
// and two workers on two processors lose.)
std::chrono::nanoseconds spinTime(unsigned threads) {
    const unsigned cpus = usableCpuCount();
    return threads <= cpus + cpus / 4 ? detail::kSpinTime : std::chrono::nanoseconds(0);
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
    const std::size_t fullSlot = blockStorageBytes(recording.header()) + shape.textCapacity;
    // The budget is shared out by what the entries are known to fill: a
    // slot's storage is touched only as far as its entry fills it.
    const std::size_t slotBytes =
        shape.entryBytes > 0 ? std::min(shape.entryBytes, fullSlot) : fullSlot;
    // Blocks too large for two slots within the budget go one at a time.
    const bool oneAtATime = 2 * slotBytes > shape.memoryBudget;
    const unsigned threads = oneAtATime ? 1 : threadCount(shape.threads);
    // Each worker decodes into a buffer of its own, no more workers than
    // slots: a slot is counted with one, so that the budget holds both.
    const std::size_t decodeBytes = decodedSamplesCapacity(recording.header()) * 2;
    const std::size_t slots = threads == 1 ? 1 : slotCount(shape, slotBytes + decodeBytes, threads);
    // A worker more than the slots that can be formatted at once, while
    // the walk fills one, would only wait.
    const unsigned workers =
        threads == 1
            ? 1
            : std::min(threads, static_cast<unsigned>(std::max<std::size_t>(slots - 1, 1)));
    Ring ring(recording, stages, shape, itemSize, spinTime(workers + 1));
    if (!ring.allocate(slots, workers)) {
        // Where memory is short, one slot on the calling thread gives the
        // same results.
        if (threads == 1 || !ring.allocate(1, 1)) {
            return failed(Error::outOfMemory);
        }
        ring.runInline();
        return {};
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
