#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "rec2txt/block_reader.h"
#include "rec2txt/decode.h"
#include "rec2txt/error.h"
#include "rec2txt/header.h"
#include "rec2txt/recording.h"

// A block pipeline: one thread walks the blocks of a recording in file order
// and reads them, worker threads turn blocks into text each in a buffer of
// its own, and one consumer takes the items back in file order, for instance
// to write them out. Memory stays within a budget whatever the recording's
// length: a fixed ring of slots, each holding one block's bytes and text.

namespace rec2txt {

// The CPUs this process may run on (sched_getaffinity, which follows
// taskset and cpusets), at least 1.
[[nodiscard]] unsigned usableCpuCount();

// Bytes of block storage that any block a BlockReader accepts can fill:
// the info block, the flag array and the longest payload whose samples stay
// within the header's limits.
[[nodiscard]] std::size_t blockStorageBytes(const FileHeader& header);

// The most samples of one channel a block can hold under the header.
[[nodiscard]] std::int32_t samplesPerChannelCapacity(const FileHeader& header);

// One entry of the walk, in file order: a block to turn into text, or a
// note for the consumer, such as a block that could not be read.
struct PipelineItem {
    BlockInfo block{};
    Status failure{};
    bool hasText = false;  // the block's bytes, as read into storage(), go to format()
    // The walk passed over the payload (BlockReader::skipPayload): the
    // worker reads it first, from a recording that can be read at any
    // offset, and a read that fails or comes short (readFailed,
    // cutPayload) goes to failure instead of format().
    bool payloadUnread = false;
    // The tool's own, carried unchanged to format() and consume().
    std::int32_t first = 0;  // for instance the samples to take
    std::int32_t last = -1;
    std::uint32_t flags = 0;
    std::array<std::int64_t, 6> values{};
};

// What the walk works with.
class PipelineFeed {
  public:
    virtual ~PipelineFeed() = default;
    // Where the next item's block is read to: the same storage until an item
    // is submitted. Waits until the consumer has let go of it.
    [[nodiscard]] virtual BlockStorage storage() = 0;
    // Passes an item on. Returns false once the consumer has stopped the
    // pipeline; the walk should then return.
    virtual bool submit(const PipelineItem& item) = 0;
};

// The three stages of a tool.
class PipelineStages {
  public:
    virtual ~PipelineStages() = default;
    // On the calling thread, which does every read of the recording: reads
    // blocks into feed.storage() and submits items, in file order.
    virtual void walk(PipelineFeed& feed) = 0;
    // On any worker thread, several at once: the text of an item with
    // hasText into out, whose size is the shape's textCapacity. Returns the
    // bytes written.
    [[nodiscard]] virtual std::size_t format(const PipelineItem& item, const BlockSamples& samples,
                                             std::span<char> out) const = 0;
    // On one thread, item by item in file order, with the text format()
    // made (empty without hasText or after a failure). Returns false to stop
    // the pipeline.
    [[nodiscard]] virtual bool consume(const PipelineItem& item, std::span<const char> text) = 0;
};

struct PipelineShape {
    // Threads that run format(); 0: usableCpuCount(). No more are started
    // than the slots the budget allows can keep busy. With 1, every stage
    // runs on the calling thread, one item at a time.
    unsigned threads = 0;
    std::size_t textCapacity = 0;         // most bytes of one item's text
    std::size_t memoryBudget = 5U << 19;  // 2.5 MiB of all slots together; at least two
};

// Runs the stages over the recording, whose header must have no problems.
// Returns once the walk has returned and the consumer has taken every item
// submitted, or has stopped. Fails with outOfMemory when the slots cannot
// be allocated; nothing has run then.
[[nodiscard]] Status runPipeline(const Recording& recording, PipelineStages& stages,
                                 const PipelineShape& shape);

}  // namespace rec2txt
