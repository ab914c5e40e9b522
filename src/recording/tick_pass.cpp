/*
 * Steps through a recording's blocks and stops at each one the tick window takes. For a block,
 * next() plans from the info and flags, reads or skips the payload, and only then lets planRead()
 * move the counts, the last tick and the search state on. placeOfBlock() gives the state from
 * before the current block, which resumeAt() can restore. replay() runs the same planning over
 * blocks already known, without touching their payloads.
 */
#include "rec2txt/converter/tick_pass.h"

namespace rec2txt {

TickPass::TickPass(const Recording& recording, BlockStorage storage, const TickWindow& window,
                   TakenPayloads payloads)
    : recording_(&recording),
      reader_(recording, storage),
      window_(window),
      payloads_(payloads),
      msPerSample_(recording.header().msPerSample),
      numChannels_(recording.header().numChannels) {}

TickStep TickPass::fail(const Status& status) {
    failure_ = status;
    ended_ = true;
    return kindOf(status.error) == ErrorKind::damage ? TickStep::damage : TickStep::failed;
}

// The plan needs only the info block and the flags; the payload's presence
// is checked before the block is acted on, so that a short block fails as
// it would with every byte read.
Status TickPass::readOrSkipPayload() {
    const bool taken = plan_.takesSamples();
    // With payloads read elsewhere, a taken payload is skipped here if the recording can seek.
    // Otherwise it must be read now, since the bytes cannot be reached again.
    payloadRead_ = taken && (payloads_ == TakenPayloads::read ||
                             (payloads_ == TakenPayloads::elsewhere && !recording_->seekable()));
    return payloadRead_ ? reader_.readPayload() : reader_.skipPayload();
}

void TickPass::planBlockHeld() {
    const BlockInfo& block = reader_.block();
    // lastTick_ still belongs to the block before, so the gap is measured from there; planRead()
    // replaces it afterwards.
    times_ =
        blockTimes(block.info.blockTick, block.sampleCount / numChannels_, msPerSample_, lastTick_);
    plan_ = planBlock(window_, msPerSample_, searching_, times_);
}

TickStep TickPass::planRead() {
    samplesRead_ += reader_.block().sampleCount;
    lastTick_ = times_.lastTick;
    if (plan_.outcome == BlockOutcome::endsSearch) {
        ended_ = true;
        return TickStep::end;
    }
    if (plan_.outcome == BlockOutcome::taken) {
        searching_ = false;
        // The block that ends the pass is still handed out as taken; the following call returns
        // the end.
        ended_ = plan_.endsPass;
        return TickStep::taken;
    }
    // ended_ stays false here, which is how next() tells this from a real end and goes on to the
    // next block.
    return TickStep::end;  // before the start: not a step of its own
}

TickStep TickPass::next() {
    while (!ended_) {
        ++blocksRead_;
        payloadRead_ = false;
        switch (reader_.next()) {
            case BlockStep::end:
                ended_ = true;
                return TickStep::end;
            case BlockStep::failed:
                return fail(reader_.failure());
            case BlockStep::block:
                break;
        }
        planBlockHeld();
        const Status payload = readOrSkipPayload();
        if (!payload.ok()) {
            payloadRead_ = false;
            return fail(payload);
        }
        const TickStep step = planRead();
        if (step == TickStep::taken || ended_) {
            return step;
        }
    }
    return TickStep::end;
}

void TickPass::resumeAt(const TickPlace& place) {
    reader_.resumeAt(place.offset, static_cast<std::uint64_t>(place.blocksRead));
    blocksRead_ = place.blocksRead;
    samplesRead_ = place.samplesRead;
    lastTick_ = place.lastTick;
    searching_ = place.searching;
    ended_ = false;
    failure_ = {};
    payloadRead_ = false;
}

TickPlace TickPass::placeOfBlock() const {
    // Undoes what planRead() added. A taken block has cleared searching_, but isStart is set only
    // while searching, so it tells what the flag was before.
    return {reader_.block().offset, blocksRead_ - 1, samplesRead_ - reader_.block().sampleCount,
            times_.prevLastTick, plan_.outcome == BlockOutcome::taken ? plan_.isStart : searching_};
}

TickStep TickPass::replay(const InfoBlock& info, std::int32_t sampleCount) {
    if (ended_) {
        return TickStep::end;
    }
    ++blocksRead_;
    payloadRead_ = false;
    reader_.passOverKnown(info, sampleCount);
    planBlockHeld();
    const TickStep step = planRead();
    ended_ = ended_ || step != TickStep::taken;  // the earlier pass took it
    return step;
}

}  // namespace rec2txt
