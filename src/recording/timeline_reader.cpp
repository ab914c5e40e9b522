/*
 * Walks one recording block by block and answers each call with a block, a stretch of damage, a
 * failure or the end. next() advances the block reader, then leaves the step's details to
 * onBlock() or onFailure(). Both keep shared state about the last block that held samples, from
 * which seams, time steps and the bounds of damage are found. carry() gives that state out, and
 * the constructor takes it in, so that a seam between two recordings can be found too.
 * seamBefore() turns a block's seam into a record.
 */
#include "rec2txt/timeline_reader.h"

#include <algorithm>

#include "rec2txt/resync.h"

namespace rec2txt {

TimelineReader::TimelineReader(const Recording& recording, BlockStorage storage,
                               AfterDamage afterDamage, const TimelineCarry& carry)
    : recording_(&recording),
      reader_(recording, storage),
      afterDamage_(afterDamage),
      msPerSample_(recording.header().msPerSample),
      lastHeldNumber_(carry.lastHeldNumber),
      lastHeldEnd_(carry.lastHeldEnd),
      impliedEnd_(carry.impliedEnd),
      exactTimes_(exactSampleTimes(recording.header().msPerSample, recording.header().sampleRate)),
      damageSinceHeld_(carry.damageSinceHeld),
      lastGoodStart_(carry.lastGoodStart),
      continuesRuns_(carry.continuesRuns) {}

TimelineStep TimelineReader::next() {
    payloadRead_ = false;
    // Looked at before ended_, because damage that ends the walk can leave a failure behind it:
    // the damage is returned first, and this call then returns the failure.
    if (!pendingFailure_.ok()) {
        failure_ = pendingFailure_;
        pendingFailure_ = {};
        ended_ = true;
        return TimelineStep::failed;
    }
    if (ended_) {
        return failure_.ok() ? TimelineStep::end : TimelineStep::failed;
    }
    switch (reader_.next()) {
        case BlockStep::end:
            dataEnd_ =
                recording_->fileSize().value_or(reader_.position() + reader_.trailingBytes());
            ended_ = true;
            return TimelineStep::end;
        case BlockStep::failed:
            return onFailure(reader_.failure());
        case BlockStep::block:
            break;
    }
    // A pipe passes over a payload only by reading it, so it is read into
    // storage; a file's size shows that the payload is there.
    payloadRead_ = !recording_->seekable();
    const Status payload = payloadRead_ ? reader_.readPayload() : reader_.skipPayload();
    if (!payload.ok()) {
        payloadRead_ = false;
        return onFailure(payload);
    }
    return onBlock();
}

TimelineStep TimelineReader::onBlock() {
    block_ = TimelineBlock{};
    block_.info = reader_.block();
    block_.start = blockFullTime(block_.info.info.blockDate, block_.info.info.blockTick);
    block_.continuesRuns = continuesRuns_;
    // A block without samples leaves the held state as it was, so the next block with samples is
    // compared with the last one that had some.
    if (block_.info.samplesPerChannel > 0) {
        if (lastHeldNumber_) {
            // The earlier time passed is one interval before the held end: with 4 ms samples and
            // an end at 1000, it is 996.
            block_.seam =
                continuityBetween(lastHeldEnd_ - msPerSample_, block_.start, msPerSample_);
            block_.previousNumber = *lastHeldNumber_;
            block_.afterDamage = damageSinceHeld_;
            block_.previousInEarlierRecording = !heldHere_;
            if (exactTimes_ && block_.seam->seam == Seam::continuous && !damageSinceHeld_) {
                block_.timeStepMs = timeStepBetween(impliedEnd_, block_.start, msPerSample_);
            }
        }
        // A stretch of implied times goes on, or begins at this block.
        const bool goesOn = block_.seam && block_.seam->seam == Seam::continuous &&
                            !damageSinceHeld_ && !block_.timeStepMs;
        // While a stretch goes on, its end grows by the sample count alone, so small shifts of the
        // block times add up against it. With 250 samples of 4 ms, an implied end of 11000 becomes
        // 12000 even if the block starts at 11001; a stretch begun at that block would end at
        // 12001. The product is taken in 64 bits.
        impliedEnd_ = (goesOn ? impliedEnd_ : block_.start) +
                      std::int64_t{block_.info.samplesPerChannel} * msPerSample_;
        heldHere_ = true;
        lastHeldNumber_ = block_.info.number;
        lastHeldEnd_ = block_.end(msPerSample_);
        damageSinceHeld_ = false;
    }
    if (!firstBlockStart_) {
        firstBlockStart_ = block_.start;
    }
    lastGoodStart_ = block_.start;
    // Set after the block took its copy, so the first block after damage has false and the one
    // following it true.
    continuesRuns_ = true;
    ++goodBlocks_;
    endOfLastBlock_ = reader_.position();
    return TimelineStep::block;
}

// May be called again for the same block: a payload already read, by next() from a pipe or by an
// earlier call here, is not read twice. A failed read leaves the flag clear.
Status TimelineReader::readPayload() {
    if (payloadRead_) {
        return {};
    }
    const Status read = reader_.readPayload();
    payloadRead_ = read.ok();
    return read;
}

// How far the data is known to reach: the file's size, or for a pipe what
// was read of it.
std::uint64_t TimelineReader::knownEnd() const {
    return recording_->fileSize().value_or(
        std::max(reader_.position(), reader_.block().offset + kInfoBlockSize));
}

// An error other than damage ends the walk at once. Damage is a step of its own: the walk goes on
// if the search found a block to resume at, and otherwise ends with the rest of the data counted
// as skipped.
TimelineStep TimelineReader::onFailure(const Status& status) {
    if (kindOf(status.error) != ErrorKind::damage) {
        failure_ = status;
        ended_ = true;
        dataEnd_ = knownEnd();
        return TimelineStep::failed;
    }
    damage_ = Damage{};
    damage_.block = reader_.block().number;
    damage_.offset = reader_.block().offset;
    damage_.reason = status;
    damage_.cut = status.error == Error::cutFlagArray || status.error == Error::cutPayload;
    if (lastHeldNumber_) {
        damage_.before = lastHeldEnd_;
    }
    // Stays set until a block with samples comes, while continuesRuns_ turns true again at the
    // next good block, even an empty one.
    damageSinceHeld_ = true;
    continuesRuns_ = false;
    if (!damage_.cut && afterDamage_ == AfterDamage::resync && recording_->seekable()) {
        lookPastDamage();
    }
    if (!damage_.resumedAt) {
        dataEnd_ = knownEnd();
        if (!damage_.cut && !recording_->seekable()) {
            countRestOfPipe();
        }
        // Damage at 4096 in data known to reach 10000 skips 5904 bytes. The comparison keeps the
        // unsigned difference from wrapping.
        damage_.skippedBytes = dataEnd_ > damage_.offset ? dataEnd_ - damage_.offset : 0;
        stoppedAtDamage_ = !damage_.cut;
        ended_ = true;
    }
    return TimelineStep::damage;
}

// A pipe that the walk cannot go on in is still read to its end, so that
// its bytes count as those of a file; a read that fails then ends the walk
// after the damage.
void TimelineReader::countRestOfPipe() {
    const Result<std::uint64_t> length = recording_->lengthToEnd();
    if (!length) {
        pendingFailure_ = length.status();
        return;
    }
    dataEnd_ = std::max(dataEnd_, *length);
}

void TimelineReader::lookPastDamage() {
    damage_.searched = true;
    ResyncContext context;
    context.previousStart = lastGoodStart_;
    // Starts one byte past the damaged block's offset, so that the search does not come back to
    // the same place.
    const Result<std::optional<ResyncPoint>> found =
        findNextBlock(*recording_, damage_.offset + 1, context);
    if (!found) {
        // resumedAt stays empty, so onFailure() ends the walk with this damage and the call after
        // it returns the failure.
        pendingFailure_ = found.status();
        return;
    }
    if (!*found) {
        return;
    }
    damage_.resumedAt = (*found)->offset;
    damage_.after = (*found)->start;
    damage_.skippedBytes = (*found)->offset - damage_.offset;
    reader_.resumeAt((*found)->offset);
}

TimelineCarry TimelineReader::carry() const {
    TimelineCarry carry;
    carry.lastHeldNumber = lastHeldNumber_;
    carry.lastHeldEnd = lastHeldEnd_;
    carry.lastGoodStart = lastGoodStart_;
    carry.continuesRuns = continuesRuns_ && !stoppedAtDamage_;
    carry.damageSinceHeld = damageSinceHeld_;
    carry.impliedEnd = impliedEnd_;
    return carry;
}

std::optional<SeamRecord> seamBefore(const TimelineBlock& block, std::int32_t msPerSample) {
    if (!block.seam || block.seam->seam == Seam::continuous) {
        return std::nullopt;
    }
    // The time that damage passed over is the damage's finding, not a gap.
    if (block.afterDamage && block.seam->seam == Seam::gap) {
        return std::nullopt;
    }
    SeamRecord record;
    record.kind = block.seam->seam;
    record.afterBlock = block.previousNumber;
    record.beforeBlock = block.info.number;
    if (record.kind == Seam::gap) {
        // A gap is dated from where it began: a block at 10000 after a gap of 500 ms gives 9500.
        record.start = block.start - block.seam->gapMs;
        record.durationMs = block.seam->gapMs;
        record.samples = block.seam->missingSamples;
    } else {
        record.start = block.start;
        // Here gapMs is negated to give a length: -40 becomes 40 ms, which is 10 samples at 4 ms.
        record.durationMs = -block.seam->gapMs;
        record.samples = msPerSample > 0 ? record.durationMs / msPerSample : 0;
    }
    return record;
}

StatusState statusStateOf(std::uint16_t statusFlags) {
    // Bit 0 wins when both are set: flags of 3 give bit0, 2 gives bit1 and 4 gives clear.
    if ((statusFlags & 1U) != 0) {
        return StatusState::bit0;
    }
    return (statusFlags & 2U) != 0 ? StatusState::bit1 : StatusState::clear;
}

const char* statusStateName(StatusState state) {
    switch (state) {
        case StatusState::bit0:
            return "bit0";
        case StatusState::bit1:
            return "bit1";
        case StatusState::clear:
            return "clear";
    }
    return "clear";
}

}  // namespace rec2txt
