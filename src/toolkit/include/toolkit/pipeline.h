#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "rec2txt/block_reader.h"
#include "rec2txt/decode.h"
#include "rec2txt/error.h"
#include "rec2txt/header.h"
#include "rec2txt/recording.h"

// A block pipeline: one thread walks the blocks of a recording in file order
// and reads them, worker threads turn blocks into text each in a buffer of
// its own, and a consumer takes the entries back in file order, for
// instance to write them out. Memory stays within a budget whatever the
// recording's length: a fixed ring of slots, each holding one block's bytes
// and text. Each tool passes an item of its own type from its walk to its
// workers and its consumer.

namespace toolkit {

// Bytes of block storage that any block a BlockReader accepts can fill:
// the info block, the flag array and the longest payload whose samples stay
// within the header's limits.
[[nodiscard]] std::size_t blockStorageBytes(const rec2txt::FileHeader& header);

// What the pipeline itself needs to know of an entry.
struct BlockJob {
    rec2txt::BlockInfo block{};
    bool work = false;  // format() makes the entry's text from the block read into storage()
    // The walk passed over the payload: the worker reads it first, at its
    // offset, and a read that fails or comes short (readFailed, cutPayload)
    // goes to the consumer instead of format().
    bool payloadUnread = false;
    // The walk read nothing of the block, known from an earlier pass: the
    // worker reads it whole, info block, flags and payload in one read.
    // A block that reads otherwise than block tells, or comes short, goes
    // to the consumer as recordingChanged; a read that fails, as readFailed.
    bool unread = false;
    bool decode = false;  // format() is given every channel's samples decoded
};

// What format() is given of a block.
struct BlockView {
    rec2txt::BlockSamples samples;  // the flags and the payload
    // With BlockJob::decode: samplesPerChannel rows of numChannels samples.
    std::span<const std::int16_t> interleaved;
};

// What consume() is given of an entry, in file order.
template <typename Item>
struct Finished {
    const Item& item;
    const BlockJob& job;
    rec2txt::Status failure;     // a worker's read of the payload that failed
    std::span<const char> text;  // what format() made; empty without work or after a failure
};

template <typename Item>
class PipelineFeed {
  public:
    virtual ~PipelineFeed() = default;
    // Where the next entry's block is read to: the same storage until an
    // entry is submitted. Waits until the consumer has let go of it.
    [[nodiscard]] virtual rec2txt::BlockStorage storage() = 0;
    // Passes an entry on. Returns false once the consumer has stopped the
    // pipeline; the walk should then return.
    virtual bool submit(const BlockJob& job, const Item& item) = 0;
};

// The three stages of a tool. Item is copied between threads as bytes.
template <typename Item>
class PipelineStages {
  public:
    static_assert(std::is_trivially_copyable_v<Item>, "an item is copied as bytes");
    virtual ~PipelineStages() = default;
    // On the calling thread, which does every read of the recording but for
    // the payloads it leaves to the workers: reads blocks into
    // feed.storage() and submits entries, in file order.
    virtual void walk(PipelineFeed<Item>& feed) = 0;
    // On any worker thread, several at once: the text of an entry with
    // work into out, whose size is the shape's textCapacity. Returns the
    // bytes written.
    [[nodiscard]] virtual std::size_t format(const Item& item, const BlockView& block,
                                             std::span<char> out) const = 0;
    // Entry by entry in file order, one at a time, on whichever thread
    // made the entry ready (each call happens after the one before).
    // Returns false to stop the pipeline.
    [[nodiscard]] virtual bool consume(const Finished<Item>& entry) = 0;
};

struct PipelineShape {
    // Threads that run format(); 0: one per usable CPU. No more are started
    // than the slots the budget allows can keep busy. With 1, or when two
    // slots do not fit the budget, every stage runs on the calling thread,
    // one entry at a time.
    unsigned threads = 0;
    std::size_t textCapacity = 0;         // most bytes of one entry's text
    std::size_t memoryBudget = 5U << 19;  // 2.5 MiB of all slots and workers' buffers together
    // The most bytes of block and text that the walk knows its entries to
    // fill, by which the budget is shared out; 0: the most the header and
    // textCapacity allow. Each slot can hold that much either way.
    std::size_t entryBytes = 0;
};

namespace detail {

class ErasedFeed {
  public:
    virtual ~ErasedFeed() = default;
    [[nodiscard]] virtual rec2txt::BlockStorage storage() = 0;
    virtual bool submit(const BlockJob& job, const void* item) = 0;
};

class ErasedStages {
  public:
    virtual ~ErasedStages() = default;
    virtual void walk(ErasedFeed& feed) = 0;
    [[nodiscard]] virtual std::size_t format(const void* item, const BlockView& block,
                                             std::span<char> out) const = 0;
    [[nodiscard]] virtual bool consume(const void* item, const BlockJob& job,
                                       const rec2txt::Status& failure,
                                       std::span<const char> text) = 0;
};

[[nodiscard]] rec2txt::Status runErased(const rec2txt::Recording& recording, ErasedStages& stages,
                                        const PipelineShape& shape, std::size_t itemSize);

template <typename Item>
Item itemFrom(const void* bytes) {
    Item item;
    std::memcpy(&item, bytes, sizeof item);
    return item;
}

template <typename Item>
class TypedFeed final : public PipelineFeed<Item> {
  public:
    explicit TypedFeed(ErasedFeed& feed) : feed_(feed) {}
    rec2txt::BlockStorage storage() override { return feed_.storage(); }
    bool submit(const BlockJob& job, const Item& item) override { return feed_.submit(job, &item); }

  private:
    ErasedFeed& feed_;
};

template <typename Item>
class TypedStages final : public ErasedStages {
  public:
    explicit TypedStages(PipelineStages<Item>& stages) : stages_(stages) {}
    void walk(ErasedFeed& feed) override {
        TypedFeed<Item> typed(feed);
        stages_.walk(typed);
    }
    std::size_t format(const void* item, const BlockView& block,
                       std::span<char> out) const override {
        return stages_.format(itemFrom<Item>(item), block, out);
    }
    bool consume(const void* item, const BlockJob& job, const rec2txt::Status& failure,
                 std::span<const char> text) override {
        const Item typed = itemFrom<Item>(item);
        return stages_.consume(Finished<Item>{typed, job, failure, text});
    }

  private:
    PipelineStages<Item>& stages_;
};

}  // namespace detail

// Runs the stages over the recording, whose header must have no problems.
// Returns once the walk has returned and the consumer has taken every entry
// submitted, or has stopped. Fails with outOfMemory when the slots cannot
// be allocated; nothing has run then. What a stage throws on a thread of
// its own (std::bad_alloc, say) stops every stage and is thrown from here,
// once no thread runs any more, as it would be on one thread.
template <typename Item>
[[nodiscard]] rec2txt::Status runPipeline(const rec2txt::Recording& recording,
                                          PipelineStages<Item>& stages,
                                          const PipelineShape& shape) {
    detail::TypedStages<Item> typed(stages);
    return detail::runErased(recording, typed, shape, sizeof(Item));
}

}  // namespace toolkit
