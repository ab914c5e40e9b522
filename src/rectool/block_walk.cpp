#include "rectool/block_walk.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "rec2txt/decode.h"
#include "rec2txt/pipeline.h"
#include "rec2txt/resync.h"

namespace rectool {

namespace {

using rec2txt::BlockStep;
using rec2txt::Error;
using rec2txt::Status;

bool isCut(Error error) {
    return error == Error::cutFlagArray || error == Error::cutPayload;
}

// A failure of the file rather than of what it holds.
bool endsTheWalk(Error error) {
    return error == Error::readFailed || error == Error::cannotReposition ||
           error == Error::outOfMemory;
}

// What an item of the pipeline says of its block besides its BlockInfo.
enum ItemFlag : std::uint32_t {
    kDamage = 1,        // no block: the next damage in the queue
    kDamageBefore = 2,  // the next damage in the queue comes before the block
    kHasSeam = 4,
    kSeamShift = 8,  // the seam's kind, from this bit on
};
enum ItemValue : std::size_t { kStart, kLast, kGapMs, kMissingSamples, kPreviousNumber };

rec2txt::PipelineItem itemOf(const WalkedBlock& block, bool read) {
    rec2txt::PipelineItem item;
    item.block = *block.info;
    item.hasText = read;
    item.first = block.wanted.first;
    item.last = block.wanted.first + block.wanted.count - 1;
    item.values[kStart] = block.start;
    item.values[kLast] = block.last;
    item.values[kPreviousNumber] = static_cast<std::int64_t>(block.previousNumber);
    if (block.seam) {
        item.flags = kHasSeam | static_cast<std::uint32_t>(block.seam->seam) << kSeamShift;
        item.values[kGapMs] = block.seam->gapMs;
        item.values[kMissingSamples] = block.seam->missingSamples;
    }
    return item;
}

WalkedBlock blockOf(const rec2txt::PipelineItem& item) {
    WalkedBlock block;
    block.info = &item.block;
    block.start = item.values[kStart];
    block.last = item.values[kLast];
    block.samplesPerChannel = item.block.samplesPerChannel;
    block.previousNumber = static_cast<std::uint64_t>(item.values[kPreviousNumber]);
    block.wanted = {item.first, item.last - item.first + 1};
    if ((item.flags & kHasSeam) != 0) {
        block.seam = rec2txt::Continuity{static_cast<rec2txt::Seam>(item.flags >> kSeamShift),
                                         item.values[kGapMs], item.values[kMissingSamples]};
    }
    return block;
}

// Reads the blocks on the calling thread and hands them to the visitor.
// Damage, rare, goes to the consumer through a queue of its own, in the
// order of the items that point to it.
class Walk final : public rec2txt::PipelineStages {
  public:
    Walk(const rec2txt::Recording& recording, BlockVisitor& visitor, const WalkOptions& options)
        : recording_(recording),
          visitor_(visitor),
          options_(options),
          header_(recording.header()) {}

    WalkEnd run();

    void walk(rec2txt::PipelineFeed& feed) override;
    std::size_t format(const rec2txt::PipelineItem& item, const rec2txt::BlockSamples& samples,
                       std::span<char> out) const override;
    bool consume(const rec2txt::PipelineItem& item, std::span<const char> made) override;

  private:
    bool step(rec2txt::BlockReader& reader);
    bool takeBlock(rec2txt::BlockReader& reader);
    bool handleDamage(rec2txt::BlockReader& reader, Status reason);
    bool flushDamage(std::optional<UnixMs> nextStart);
    bool submit(const rec2txt::PipelineItem& item);
    void queueDamage(const Damage& damage);
    Damage takeDamage();
    WalkedBlock place(const rec2txt::BlockInfo& info) const;

    const rec2txt::Recording& recording_;
    BlockVisitor& visitor_;
    WalkOptions options_;
    const rec2txt::FileHeader& header_;

    // The walk's.
    rec2txt::PipelineFeed* feed_ = nullptr;
    WalkEnd end_;
    std::optional<UnixMs> previousStart_;
    std::optional<UnixMs> previousLast_;
    std::uint64_t previousNumber_ = 0;
    std::optional<Damage> pending_;  // damage whose skipped time waits for the next block
    bool feedStopped_ = false;

    // The consumer's.
    bool stopped_ = false;
    Status workerFailure_;

    std::mutex damageMutex_;
    std::deque<Damage> damage_;  // submitted, not yet taken
};

bool Walk::submit(const rec2txt::PipelineItem& item) {
    feedStopped_ = feedStopped_ || !feed_->submit(item);
    return !feedStopped_;
}

void Walk::queueDamage(const Damage& damage) {
    const std::scoped_lock lock(damageMutex_);
    damage_.push_back(damage);
}

Damage Walk::takeDamage() {
    const std::scoped_lock lock(damageMutex_);
    Damage damage = damage_.front();
    damage_.pop_front();
    return damage;
}

WalkedBlock Walk::place(const rec2txt::BlockInfo& info) const {
    WalkedBlock block;
    block.info = &info;
    block.start = rec2txt::blockFullTime(info.info.blockDate, info.info.blockTick);
    block.samplesPerChannel = info.samplesPerChannel;
    block.last = block.start + (std::int64_t{info.samplesPerChannel} - 1) * header_.msPerSample;
    if (previousLast_) {
        block.seam = rec2txt::continuityBetween(*previousLast_, block.start, header_.msPerSample);
        block.previousNumber = previousNumber_;
    }
    return block;
}

// Hands on the damage that waits, as an item of its own, unless a block
// follows it (nextStart), which then carries it. False when the consumer
// has stopped.
bool Walk::flushDamage(std::optional<UnixMs> nextStart) {
    if (!pending_) {
        return !feedStopped_;
    }
    if (nextStart && previousLast_) {
        pending_->skippedMs = *nextStart - *previousLast_ - header_.msPerSample;
    }
    queueDamage(*pending_);
    pending_.reset();
    if (nextStart) {
        return true;
    }
    rec2txt::PipelineItem item;
    item.flags = kDamage;
    (void)feed_->storage();  // the item's slot, which the walk has not filled
    return submit(item);
}

bool Walk::takeBlock(rec2txt::BlockReader& reader) {
    WalkedBlock block = place(reader.block());
    block.wanted = visitor_.wanted(block);
    const bool read = options_.work && block.wanted.count > 0;
    // A worker reads the payload of a regular file, whose size shows it is there.
    const bool workerReads = read && recording_.seekable();
    const Status payload = read && !workerReads ? reader.readPayload() : reader.skipPayload();
    if (!payload.ok()) {
        return handleDamage(reader, payload);
    }
    rec2txt::PipelineItem item = itemOf(block, read);
    item.payloadUnread = workerReads;
    if (pending_) {
        item.flags |= kDamageBefore;
        (void)flushDamage(block.start);
    }
    ++end_.goodBlocks;
    end_.endOfLastBlock = reader.position();
    previousStart_ = block.start;
    previousLast_ = block.last;
    previousNumber_ = reader.block().number;
    return submit(item);
}

bool Walk::handleDamage(rec2txt::BlockReader& reader, Status reason) {
    if (endsTheWalk(reason.error)) {
        (void)flushDamage(std::nullopt);
        end_.failure = reason;
        return false;
    }
    Damage damage;
    damage.block = reader.block().number;
    damage.offset = reader.block().offset;
    damage.reason = reason;
    damage.cut = isCut(reason.error);
    const std::uint64_t size = recording_.fileSize().value_or(reader.position());
    damage.skippedBytes = size > damage.offset ? size - damage.offset : 0;
    // Damage right after damage: the stretch passed over grows.
    if (!flushDamage(std::nullopt)) {
        return false;
    }
    if (damage.cut || !options_.resync || !recording_.seekable()) {
        pending_ = damage;
        (void)flushDamage(std::nullopt);
        end_.stoppedAtDamage = !damage.cut || !options_.resync;
        return false;
    }
    rec2txt::ResyncContext context;
    context.previousStart = previousStart_;
    const auto next = rec2txt::findNextBlock(recording_, damage.offset + 1, context);
    if (!next || !*next) {
        pending_ = damage;
        (void)flushDamage(std::nullopt);
        if (!next) {
            end_.failure = next.status();
        }
        return false;
    }
    damage.resumedAt = **next;
    damage.skippedBytes = **next - damage.offset;
    pending_ = damage;
    reader.resumeAt(**next);
    return true;
}

bool Walk::step(rec2txt::BlockReader& reader) {
    reader.useStorage(feed_->storage());
    switch (reader.next()) {
        case BlockStep::end:
            return false;
        case BlockStep::failed:
            return handleDamage(reader, reader.failure());
        case BlockStep::block:
            return takeBlock(reader);
    }
    return false;
}

void Walk::walk(rec2txt::PipelineFeed& feed) {
    feed_ = &feed;
    rec2txt::BlockReader reader(recording_, feed.storage());
    while (step(reader)) {
    }
    (void)flushDamage(std::nullopt);
    end_.fileSize = recording_.fileSize().value_or(reader.position() + reader.trailingBytes());
}

std::size_t Walk::format(const rec2txt::PipelineItem& item, const rec2txt::BlockSamples& samples,
                         std::span<char> out) const {
    // Each thread decodes into a buffer of its own, sized for any block.
    thread_local std::vector<std::int16_t> decoded;
    const auto channels = static_cast<std::size_t>(header_.numChannels);
    decoded.resize(static_cast<std::size_t>(rec2txt::kMaxSamplesPerChannel) * channels);
    // The walk has read the block whole, and it fits the buffer.
    const auto rows = rec2txt::decodeInterleaved(samples, decoded);
    if (!rows) {
        return 0;
    }
    return visitor_.work(blockOf(item),
                         std::span(decoded).first(static_cast<std::size_t>(*rows) * channels), out);
}

bool Walk::consume(const rec2txt::PipelineItem& item, std::span<const char> made) {
    if ((item.flags & (kDamage | kDamageBefore)) != 0) {
        visitor_.onDamage(takeDamage());
    }
    if ((item.flags & kDamage) != 0) {
        return true;
    }
    if (!item.failure.ok()) {
        // The payload a worker read failed, or went missing after the walk
        // had seen it there: the walk cannot go on.
        workerFailure_ = item.failure;
        return false;
    }
    stopped_ = !visitor_.onBlock(blockOf(item), made);
    return !stopped_;
}

WalkEnd Walk::run() {
    rec2txt::PipelineShape shape;
    shape.threads = options_.work ? options_.threads : 1;
    shape.textCapacity = options_.madeCapacity;
    shape.memoryBudget = kBlocksInFlightMemory;
    // Blocks too large for two slots within the budget go one at a time.
    if (2 * (rec2txt::blockStorageBytes(header_) + shape.textCapacity) > shape.memoryBudget) {
        shape.threads = 1;
    }
    const Status ran = rec2txt::runPipeline(recording_, *this, shape);
    if (!ran.ok()) {
        end_.failure = ran;
    }
    if (!workerFailure_.ok()) {
        end_.failure = workerFailure_;
    }
    end_.stopped = stopped_;
    return end_;
}

}  // namespace

std::string passedOverText(const Damage& damage) {
    if (!damage.resumedAt) {
        return {};
    }
    std::string text = "passed over " + std::to_string(damage.skippedBytes) + " bytes";
    if (damage.skippedMs) {
        text += " and " + std::to_string(*damage.skippedMs) + " ms";
    }
    return text + ", going on at offset " + std::to_string(*damage.resumedAt);
}

WalkEnd walkBlocks(const rec2txt::Recording& recording, BlockVisitor& visitor,
                   const WalkOptions& options) {
    return Walk(recording, visitor, options).run();
}

}  // namespace rectool
