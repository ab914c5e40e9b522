#include "rectool/block_walk.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "rec2txt/decode.h"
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

// Buffers for blocks on their way to other threads, used again once their
// last user lets go, so that reading does not fault in fresh memory for
// every block.
class BufferPool : public std::enable_shared_from_this<BufferPool> {
  public:
    // A buffer of at least size bytes; none when memory for it is lacking.
    std::shared_ptr<OwnedBlock> acquire(std::size_t size) {
        std::unique_ptr<OwnedBlock> block;
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                block = std::move(free_.back());
                free_.pop_back();
            }
        }
        if (!block) {
            block = std::make_unique<OwnedBlock>();
        }
        if (block->capacity < size) {
            // Sized by what blocks hold, not by the header's bound, which a
            // damaged header can set far beyond any real block.
            block->bytes.reset(new (std::nothrow) std::uint8_t[size]);
            block->capacity = block->bytes ? size : 0;
            if (!block->bytes) {
                return nullptr;
            }
        }
        return {block.release(), [pool = shared_from_this()](OwnedBlock* done) {
                    std::lock_guard lock(pool->mutex_);
                    pool->free_.emplace_back(done);
                }};
    }

  private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<OwnedBlock>> free_;
};

class Walk {
  public:
    Walk(const rec2txt::Recording& recording, BlockVisitor& visitor, const WalkOptions& options)
        : recording_(recording),
          visitor_(visitor),
          options_(options),
          header_(recording.header()),
          samples_(static_cast<std::size_t>(rec2txt::kMaxSamplesPerChannel) *
                   static_cast<std::size_t>(std::max(header_.numChannels, 1))) {}

    WalkEnd run();

  private:
    bool step(rec2txt::BlockReader& reader);
    bool takeBlock(rec2txt::BlockReader& reader);
    rec2txt::Status readOwned(rec2txt::BlockReader& reader, WalkedBlock& block);
    bool handleDamage(rec2txt::BlockReader& reader, Status reason);
    void flushDamage(std::optional<UnixMs> nextStart);
    WalkedBlock place(const rec2txt::BlockInfo& info) const;

    const rec2txt::Recording& recording_;
    BlockVisitor& visitor_;
    WalkOptions options_;
    const rec2txt::FileHeader& header_;
    std::vector<std::int16_t> samples_;
    WalkEnd end_;
    std::optional<UnixMs> previousStart_;
    std::optional<UnixMs> previousLast_;
    std::uint64_t previousNumber_ = 0;
    std::optional<Damage> pending_;  // damage whose skipped time waits for the next block
    std::shared_ptr<BufferPool> pool_ = std::make_shared<BufferPool>();
};

// Reads the block's payload straight into a buffer of its own, with a copy
// of its flags, and moves the reader past it.
rec2txt::Status Walk::readOwned(rec2txt::BlockReader& reader, WalkedBlock& block) {
    const rec2txt::BlockInfo& info = reader.block();
    const rec2txt::BlockSamples flags = reader.samples();
    const auto payloadLength = static_cast<std::size_t>(info.payloadLength);
    auto owned = pool_->acquire(flags.flags.size() + payloadLength);
    if (!owned) {
        return rec2txt::failed(Error::outOfMemory);
    }
    owned->flagLength = flags.flags.size();
    owned->payloadLength = payloadLength;
    owned->sampleCount = info.sampleCount;
    owned->numChannels = header_.numChannels;
    std::copy(flags.flags.begin(), flags.flags.end(), owned->bytes.get());
    const std::uint64_t at = info.offset + rec2txt::kInfoBlockSize + owned->flagLength;
    std::size_t got = 0;
    const Status read =
        recording_.readAt(at, {owned->bytes.get() + owned->flagLength, owned->payloadLength}, got);
    if (!read.ok()) {
        return read;
    }
    if (got < owned->payloadLength) {
        return rec2txt::failed(Error::cutPayload);
    }
    reader.resumeAt(at + owned->payloadLength);
    block.raw = std::move(owned);
    return {};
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

void Walk::flushDamage(std::optional<UnixMs> nextStart) {
    if (!pending_) {
        return;
    }
    if (nextStart && previousLast_) {
        pending_->skippedMs = *nextStart - *previousLast_ - header_.msPerSample;
    }
    visitor_.onDamage(*pending_);
    pending_.reset();
}

bool Walk::takeBlock(rec2txt::BlockReader& reader) {
    WalkedBlock block = place(reader.block());
    const bool wanted = visitor_.wantsSamples(block);
    const bool owned = wanted && !options_.decode;
    const Status payload = owned    ? readOwned(reader, block)
                           : wanted ? reader.readPayload()
                                    : reader.skipPayload();
    if (!payload.ok()) {
        return handleDamage(reader, payload);
    }
    std::span<const std::int16_t> samples;
    if (wanted && options_.decode) {
        const auto decoded = rec2txt::decodeInterleaved(reader.samples(), samples_);
        if (!decoded) {
            return handleDamage(reader, decoded.status());
        }
        samples = std::span(samples_).first(static_cast<std::size_t>(*decoded) *
                                            static_cast<std::size_t>(header_.numChannels));
    }
    flushDamage(block.start);
    ++end_.goodBlocks;
    end_.endOfLastBlock = reader.position();
    previousStart_ = block.start;
    previousLast_ = block.last;
    previousNumber_ = reader.block().number;
    if (!visitor_.onBlock(block, samples)) {
        end_.stopped = true;
        return false;
    }
    return true;
}

bool Walk::handleDamage(rec2txt::BlockReader& reader, Status reason) {
    if (endsTheWalk(reason.error)) {
        flushDamage(std::nullopt);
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
    flushDamage(std::nullopt);
    if (damage.cut || !options_.resync || !recording_.seekable()) {
        visitor_.onDamage(damage);
        end_.stoppedAtDamage = !damage.cut || !options_.resync;
        return false;
    }
    rec2txt::ResyncContext context;
    context.previousStart = previousStart_;
    const auto next = rec2txt::findNextBlock(recording_, damage.offset + 1, context);
    if (!next) {
        visitor_.onDamage(damage);
        end_.failure = next.status();
        return false;
    }
    if (!*next) {
        visitor_.onDamage(damage);
        return false;
    }
    damage.resumedAt = **next;
    damage.skippedBytes = **next - damage.offset;
    pending_ = damage;
    reader.resumeAt(**next);
    return true;
}

bool Walk::step(rec2txt::BlockReader& reader) {
    switch (reader.next()) {
        case BlockStep::end:
            flushDamage(std::nullopt);
            return false;
        case BlockStep::failed:
            return handleDamage(reader, reader.failure());
        case BlockStep::block:
            return takeBlock(reader);
    }
    return false;
}

WalkEnd Walk::run() {
    auto memory = rec2txt::BlockMemory::allocate(header_);
    if (!memory) {
        end_.failure = memory.status();
        return end_;
    }
    rec2txt::BlockReader reader(recording_, memory->storage());
    while (step(reader)) {
    }
    flushDamage(std::nullopt);
    end_.fileSize = recording_.fileSize().value_or(reader.position() + reader.trailingBytes());
    return end_;
}

}  // namespace

std::size_t blocksInFlight(const rec2txt::FileHeader& header, std::size_t extra) {
    const std::size_t block = static_cast<std::size_t>(std::max(header.flagLen, 0)) +
                              static_cast<std::size_t>(std::max(header.payloadCapacity, 0));
    return kBlocksInFlightMemory / (block + extra + 1);
}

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
