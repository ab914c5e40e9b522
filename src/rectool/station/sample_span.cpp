/*
 * Finds when the first and last samples fall by walking the blocks' info with a visitor that takes
 * no samples. sampleSpanOf walks a whole set, and lastSampleOf adds a fallback for recordings in
 * which no block holds a sample; its overload for one recording runs a walk of its own. The
 * functions returning DescribedRecordings copy the header's facts at once but leave the search for
 * the end in a callback, so that walk costs nothing until the callback is called. A failed search
 * returns nothing and puts the message in why.
 */
#include "rectool/station/sample_span.h"

#include <algorithm>

#include "rectool/output/messages.h"
#include "rectool/timeline/recording_set.h"
#include "rectool/timeline/timeline_walk.h"
#include "toolkit/timeline_order.h"

namespace rectool {

namespace {

// Takes no samples; keeps the earliest instant of a block's first sample
// and the latest of its last.
class SpanOfBlocks final : public TimelineVisitor {
  public:
    explicit SpanOfBlocks(std::int32_t msPerSample) : msPerSample_(msPerSample) {}

    rec2txt::SampleRange wanted(const TimelineBlock& block) override {
        // A block without samples would give an end one interval before its own start, so it is
        // left out; if all are empty, both instants stay unset.
        if (block.samplesPerChannel() > 0) {
            // The last sample lies one interval less than the count after the start: 1000 samples
            // at 4 ms end at start + 3996. The product is taken in 64 bits.
            const UnixMs at =
                block.start + std::int64_t{block.samplesPerChannel() - 1} * msPerSample_;
            span.last = span.last ? std::max(*span.last, at) : at;
            span.first = span.first ? std::min(*span.first, block.start) : block.start;
        }
        return {};
    }
    bool onBlock(const TimelineBlock& /*block*/, rec2txt::SampleRange /*wanted*/,
                 std::span<const char> /*made*/) override {
        return true;
    }
    bool onDamage(const Damage& /*damage*/) override { return true; }
    bool beginRecording(std::size_t index) override {
        // Kept so that sampleSpanOf can name the member being read when the walk fails; until the
        // first call it stays 0.
        recording = index;
        return true;
    }

    SampleSpan span;
    std::size_t recording = 0;

  private:
    std::int32_t msPerSample_;
};

// Shared by both walks, so that a set and a single recording treat damage alike.
constexpr WalkOptions kInfoOnly{rec2txt::AfterDamage::resync, false, 1, 0};

std::string readOnceMessage(const std::string& path) {
    return joined(path,
                  ": the station file's epochs end, so that the recording's last sample is "
                  "needed before it is read, and a pipe is read only once: give it as a file");
}

}  // namespace

std::optional<SampleSpan> sampleSpanOf(RecordingSet& set, std::string& why) {
    // Tested before the walk, which would use up a pipe's one reading; the message names the first
    // such recording.
    if (!set.readOnce.empty()) {
        why = readOnceMessage(set.readOnce.front().first);
        return std::nullopt;
    }
    SpanOfBlocks visitor(set.header.msPerSample);
    const WalkEnd end = walkRecordingSet(set, visitor, kInfoOnly);
    if (!end.failure.ok()) {
        why = joined(set.members[visitor.recording].path, ": ", describeFailure(end.failure));
        return std::nullopt;
    }
    return visitor.span;
}

std::optional<rec2txt::UnixMs> lastSampleOf(RecordingSet& set, std::string& why) {
    const std::optional<SampleSpan> span = sampleSpanOf(set, why);
    if (!span) {
        return std::nullopt;
    }
    // An empty span is no failure here: the set's first time stands in, then 0.
    return span->last.value_or(set.firstTime().value_or(0));
}

std::optional<rec2txt::UnixMs> lastSampleOf(const std::string& path,
                                            const rec2txt::Recording& recording, std::string& why) {
    if (!recording.seekable()) {
        why = readOnceMessage(path);
        return std::nullopt;
    }
    SpanOfBlocks visitor(recording.header().msPerSample);
    const WalkEnd end = walkTimeline(recording, visitor, kInfoOnly);
    if (!end.failure.ok()) {
        why = joined(path, ": ", describeFailure(end.failure));
        return std::nullopt;
    }
    return visitor.span.last.value_or(end.firstBlockStart.value_or(0));
}

DescribedRecordings describedSet(RecordingSet& set, const std::vector<std::int32_t>& channels) {
    DescribedRecordings described;
    described.numChannels = set.header.numChannels;
    described.sampleRate = set.header.sampleRate;
    described.channels = channels;
    described.first = set.firstTime();
    // Nothing is kept between calls, so each call walks the set again.
    described.last = [&set](std::string& why) { return lastSampleOf(set, why); };
    return described;
}

DescribedRecordings describedRecording(const std::string& path, const rec2txt::Recording& recording,
                                       const std::vector<std::int32_t>& channels) {
    // A first time that cannot be read leaves the epochs unchecked: the
    // walk after this reports the failure.
    const auto first = toolkit::firstFullTime(recording);
    // Two layers: the outer says whether reading worked, the inner whether a time was found.
    // Either one missing passes on no first time.
    return describedRecording(path, recording, channels, first ? *first : std::nullopt);
}

DescribedRecordings describedRecording(const std::string& path, const rec2txt::Recording& recording,
                                       const std::vector<std::int32_t>& channels,
                                       std::optional<rec2txt::UnixMs> first) {
    DescribedRecordings described;
    described.numChannels = recording.header().numChannels;
    described.sampleRate = recording.header().sampleRate;
    described.channels = channels;
    described.first = first;
    // Both are held by reference, so path must be a string that outlives the result, not a
    // temporary.
    described.last = [&path, &recording](std::string& why) {
        return lastSampleOf(path, recording, why);
    };
    return described;
}

std::vector<std::int32_t> allChannels(std::int32_t numChannels) {
    std::vector<std::int32_t> channels;
    for (std::int32_t c = 1; c <= numChannels; ++c) {
        channels.push_back(c);
    }
    return channels;
}

}  // namespace rectool
