/*
 * Walks the blocks of a recording in file order and gathers the readable ones, the damaged places
 * and the trailing bytes in one Scan. Scanner::run takes steps from a BlockReader: a block whose
 * payload could be passed over goes to addBlock, a damaged one to passOverDamage, which finds the
 * next plausible block and moves the reader there. Both share the index of the last block with
 * samples and the flag for damage since then. A Scanner serves a single run, since its result is
 * moved out.
 */
#include "scan.h"

namespace rectool {

namespace {

using rec2txt::BlockReader;
using rec2txt::BlockStep;
using rec2txt::Error;
using rec2txt::Status;

// Failures of the file, as opposed to damage of the data in it.
bool isReadFailure(const Status& status) {
    return status.error == Error::readFailed || status.error == Error::cannotReposition ||
           status.error == Error::spanTooSmall;
}

class Scanner {
  public:
    Scanner(const rec2txt::Recording& recording, rec2txt::BlockStorage storage)
        : recording_(recording),
          msPerSample_(recording.header().msPerSample),
          reader_(recording, storage) {}

    rec2txt::Result<Scan> run() {
        for (;;) {
            const BlockStep step = reader_.next();
            if (step == BlockStep::end) {
                scan_.trailingBytes = reader_.trailingBytes();
                return std::move(scan_);
            }
            // A block whose info was read but whose payload cannot be passed over takes the damage
            // path too, so it does not enter scan_.blocks.
            Status status = step == BlockStep::failed ? reader_.failure() : reader_.skipPayload();
            if (status.ok()) {
                addBlock();
                continue;
            }
            if (isReadFailure(status)) {
                return status;
            }
            status = passOverDamage(status.error);
            if (!status.ok()) {
                return status;
            }
            // back() is there because passOverDamage adds an entry whenever it returns ok. With
            // nowhere to resume, the scan ends as a success and trailingBytes stays 0.
            if (!scan_.damage.back().resumeOffset) {
                return std::move(scan_);
            }
        }
    }

  private:
    void addBlock() {
        ScannedBlock block;
        block.info = reader_.block();
        block.start = rec2txt::blockFullTime(block.info.info.blockDate, block.info.info.blockTick);
        block.previous = lastWithSamples_;
        block.afterDamage = damageSinceLast_;
        if (lastWithSamples_ && block.info.samplesPerChannel > 0) {
            const ScannedBlock& before = scan_.blocks[*lastWithSamples_];
            block.continuity = rec2txt::continuityBetween(before.lastSample(msPerSample_),
                                                          block.start, msPerSample_);
        }
        if (block.info.samplesPerChannel > 0) {
            // Taken before push_back, so the size is the index the new block is about to get.
            lastWithSamples_ = scan_.blocks.size();
            damageSinceLast_ = false;
        }
        scan_.blocks.push_back(block);
    }

    // Looks for the next plausible block after a damaged one and goes on there.
    Status passOverDamage(Error reason) {
        Damage damage;
        damage.block = reader_.block().number;
        damage.offset = reader_.block().offset;
        damage.reason = reason;
        rec2txt::ResyncContext context;
        if (lastWithSamples_) {
            context.previousStart = scan_.blocks[*lastWithSamples_].start;
        }
        // The search starts one byte past the damaged block's begin, so that it does not find the
        // same block again.
        const auto found = rec2txt::findNextBlock(recording_, damage.offset + 1, context);
        if (!found) {
            return found.status();
        }
        damage.resumeOffset = *found;
        const std::uint64_t end = damage.resumeOffset
                                      ? *damage.resumeOffset
                                      : recording_.fileSize().value_or(damage.offset);
        // The test keeps the unsigned subtraction from wrapping. Damage at 1000 resumed at 1500
        // gives 500; with neither a resume offset nor a known file size the result is 0.
        damage.skippedBytes = end > damage.offset ? end - damage.offset : 0;
        if (damage.resumeOffset) {
            reader_.resumeAt(*damage.resumeOffset);
        }
        damageSinceLast_ = true;
        scan_.damage.push_back(damage);
        return {};
    }

    const rec2txt::Recording& recording_;
    std::int32_t msPerSample_;
    BlockReader reader_;
    Scan scan_;
    std::optional<std::size_t> lastWithSamples_;
    bool damageSinceLast_ = false;
};

}  // namespace

rec2txt::Result<Scan> scanRecording(const rec2txt::Recording& recording) {
    auto memory = rec2txt::BlockMemory::allocate(recording.header());
    if (!memory) {
        return memory.status();
    }
    return Scanner(recording, memory->storage()).run();
}

}  // namespace rectool
