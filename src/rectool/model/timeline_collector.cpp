/*
 * Hands each block of the walk to the page and the run tracker, and a block with samples also to
 * the stretch being built. beginRecording() sets the index that stretches and block numbers carry,
 * so it has to come before that recording's blocks. finish() comes last, because the final stretch
 * is still held in open_.
 */
#include "rectool/model/timeline_collector.h"

namespace rectool {

TimelineCollector::TimelineCollector(const rec2txt::FileHeader& header, PageRequest request)
    : page_(header, std::move(request)),
      msPerSample_(header.msPerSample),
      runs_(header.numChannels, header.msPerSample) {}

void TimelineCollector::onBlock(const TimelineBlock& block, const BlockPart& part,
                                std::span<const char> made) {
    page_.onBlock(block, part, made);
    if (block.samplesPerChannel() > 0) {
        placeInPiece(block);
    }
    TimelineBlock numbered = block;
    // The shift binds tighter than the |, so block 5 of recording 2 becomes 2 * 2^40 + 5. A block
    // number must stay below 2^40, or it would change the recording's bits.
    numbered.info.number = std::uint64_t{file_} << kRecordingShift | block.info.number;
    runs_.add(numbered, *this);
}

// A block goes on the recording's open stretch, or ends it at a gap, an
// overlap, damage or the start of the next recording.
void TimelineCollector::placeInPiece(const TimelineBlock& block) {
    const bool continues = open_ && open_->firstFile == file_ && block.seam &&
                           block.seam->seam == rec2txt::Seam::continuous && !block.afterDamage;
    if (continues) {
        open_->end = block.end(msPerSample_);
        open_->samples += static_cast<std::uint64_t>(block.samplesPerChannel());
        return;
    }
    if (open_) {
        tracks_.pieces.append(*open_);
    }
    open_ = Stretch{block.start, block.end(msPerSample_),
                    static_cast<std::uint64_t>(block.samplesPerChannel()), file_, file_};
}

void TimelineCollector::finish() {
    if (open_) {
        tracks_.pieces.append(*open_);
        open_.reset();
    }
    runs_.finish(*this);
    page_.finish();
}

}  // namespace rectool
