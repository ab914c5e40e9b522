/*
 * Walks the recordings of one timeline a single time and gathers what they cover: stretches,
 * seams, time steps, damage and per-channel figures. coverageOf() prepares one entry per
 * recording, then hands a visitor to the walk. The visitor's work() turns a block's samples into
 * bytes, and its onBlock() folds those bytes and the block's times into the shared Coverage. The
 * index set in beginRecording() ties blocks and damage to their recording, and finish() must
 * follow the walk to store the last stretch. The Coverage queries then compute their answers from
 * the stored stretches and recordings.
 */
#include "rectool/model/coverage.h"

#include <algorithm>
#include <cstring>

#include "rectool/output/progress.h"
#include "rectool/timeline/timeline_walk.h"

namespace rectool {

std::array<std::int64_t, 8> RecordFields<CoverageSeam>::toFields(const CoverageSeam& s) {
    // The seam's own six fields come first and the two file indexes take slots 6 and 7;
    // fromFields() relies on the same order.
    const auto seam = RecordFields<rec2txt::SeamRecord>::toFields(s.seam);
    return {seam[0], seam[1], seam[2], seam[3], seam[4], seam[5], s.afterFile, s.beforeFile};
}

CoverageSeam RecordFields<CoverageSeam>::fromFields(const std::array<std::int64_t, 8>& f) {
    return {RecordFields<rec2txt::SeamRecord>::fromFields({f[0], f[1], f[2], f[3], f[4], f[5]}),
            static_cast<std::uint32_t>(f[6]), static_cast<std::uint32_t>(f[7])};
}

std::array<std::int64_t, 5> RecordFields<Stretch>::toFields(const Stretch& s) {
    return {s.start, s.end, static_cast<std::int64_t>(s.samples), s.firstFile, s.lastFile};
}

Stretch RecordFields<Stretch>::fromFields(const std::array<std::int64_t, 5>& f) {
    return {f[0], f[1], static_cast<std::uint64_t>(f[2]), static_cast<std::uint32_t>(f[3]),
            static_cast<std::uint32_t>(f[4])};
}

std::array<std::int64_t, 14> RecordFields<FileDamage>::toFields(const FileDamage& d) {
    const auto damage = RecordFields<Damage>::toFields(d.damage);
    std::array<std::int64_t, 14> fields{};
    // The damage fills slots 0 to 12, which leaves slot 13 for the file index.
    std::copy(damage.begin(), damage.end(), fields.begin());
    fields[13] = d.file;
    return fields;
}

FileDamage RecordFields<FileDamage>::fromFields(const std::array<std::int64_t, 14>& f) {
    std::array<std::int64_t, 13> damage{};
    std::copy_n(f.begin(), damage.size(), damage.begin());
    return {RecordFields<Damage>::fromFields(damage), static_cast<std::uint32_t>(f[13])};
}

std::optional<UnixMs> Coverage::firstSample() const {
    std::optional<UnixMs> first;
    // Looks at every stretch instead of taking the first one, so the result does not depend on the
    // order in which they were stored.
    stretches.forEach(
        [&](const Stretch& s) { first = first ? std::min(*first, s.start) : s.start; });
    return first;
}

std::optional<UnixMs> Coverage::lastSample() const {
    std::optional<UnixMs> last;
    stretches.forEach([&](const Stretch& s) {
        // A stretch ends one interval after its last sample: with 4 ms per sample, an end of 1000
        // means a last sample at 996.
        const UnixMs at = s.end - header.msPerSample;
        last = last ? std::max(*last, at) : at;
    });
    return last;
}

std::uint64_t Coverage::samplesPerChannel() const {
    std::uint64_t total = 0;
    for (const CoveredRecording& r : recordings) {
        total += r.samplesPerChannel;
    }
    return total;
}

std::int64_t Coverage::coveredMs() const {
    // Overlapping stretches cover their common time once: the union, over
    // the stretches in order of their starts.
    std::vector<std::pair<UnixMs, UnixMs>> spans;
    spans.reserve(stretches.size());
    stretches.forEach([&](const Stretch& s) { spans.emplace_back(s.start, s.end); });
    std::sort(spans.begin(), spans.end());
    std::int64_t covered = 0;
    std::optional<UnixMs> reached;
    for (const auto& [start, end] : spans) {
        // Counts only the time beyond what is already reached. Spans 0-100, 50-80 and 90-150 add
        // 100, then 0 (80 - 100 is negative and is raised to 0), then 50, so 150 in all.
        const UnixMs from = reached ? std::max(start, *reached) : start;
        covered += std::max<std::int64_t>(0, end - from);
        reached = reached ? std::max(*reached, end) : end;
    }
    return covered;
}

std::int64_t Coverage::spanMs() const {
    const auto first = firstSample();
    // lastSample() holds a value whenever firstSample() does, since both are empty only when there
    // are no stretches.
    return first ? *lastSample() - *first + header.msPerSample : 0;
}

double Coverage::coveredPercent() const {
    const std::int64_t span = spanMs();
    return span > 0 ? 100.0 * static_cast<double>(coveredMs()) / static_cast<double>(span) : 0.0;
}

// A failure outranks missing data. Gaps and overlaps in time do not change the status.
int Coverage::status() const {
    if (!failure.ok()) {
        return 1;
    }
    bool partial = !damage.empty() || leftOut > 0;
    for (const CoveredRecording& r : recordings) {
        partial = partial || r.trailingBytes > 0;
    }
    return partial ? 2 : 0;
}

namespace {

// The figures travel from work() to onBlock() as the raw bytes of this array, so both sides must
// use the same size and put them first.
constexpr std::size_t kFigureBytes = sizeof(std::array<ChannelFigures, 8>);

class CoverageVisitor final : public TimelineVisitor {
  public:
    CoverageVisitor(Coverage& coverage, const CoverageOptions& options, SampleListener* listener,
                    std::uint64_t totalBytes)
        : coverage_(coverage),
          options_(options),
          listener_(listener),
          msPerSample_(coverage.header.msPerSample),
          progress_(options.command, options.progress, totalBytes) {}

    // The bytes of a block's figures, then what the listener makes of it.
    [[nodiscard]] std::size_t madeCapacity() const {
        // Room for the figures is counted even when withSamples is off; work() then writes the
        // listener's bytes from the front.
        return kFigureBytes + (listener_ ? listener_->madeCapacity() : 0);
    }
    [[nodiscard]] bool wantsSamples() const { return options_.withSamples || listener_; }

    // An empty range asks for no samples when neither the figures nor a listener would use them.
    rec2txt::SampleRange wanted(const TimelineBlock& block) override {
        if (!wantsSamples()) {
            return {};
        }
        return rec2txt::samplesInWindow(options_.window, block.start, block.samplesPerChannel(),
                                        msPerSample_);
    }
    // Writes its results to `out` alone and leaves the coverage untouched, because it may run on
    // another thread; the totals change in onBlock().
    std::size_t work(const TimelineBlock& block, rec2txt::SampleRange wanted,
                     std::span<const std::int16_t> samples, std::span<char> out) const override {
        const auto channels = static_cast<std::size_t>(coverage_.header.numChannels);
        // The samples are interleaved rows, so row numbers are scaled by the channel count: with 8
        // channels, first 10 and count 5 skip 80 values and keep 40.
        samples = samples.subspan(static_cast<std::size_t>(wanted.first) * channels,
                                  static_cast<std::size_t>(wanted.count) * channels);
        std::size_t bytes = 0;
        if (options_.withSamples) {
            const auto figures = figuresOf(samples, channels, figuresPath_);
            bytes = std::min(kFigureBytes, out.size());
            std::memcpy(out.data(), figures.data(), bytes);
        }
        if (listener_) {
            bytes +=
                listener_->work(partOf(block, wanted, msPerSample_), samples, out.subspan(bytes));
        }
        return bytes;
    }
    bool onBlock(const TimelineBlock& block, rec2txt::SampleRange,
                 std::span<const char> made) override;
    bool onDamage(const Damage& damage) override {
        coverage_.damage.append({damage, file_});
        ++coverage_.recordings[file_].damage;
        return true;
    }
    // The index must be set before the recording's blocks and damage arrive, since onBlock() and
    // onDamage() use it to pick the entry they update.
    bool beginRecording(std::size_t index) override {
        file_ = static_cast<std::uint32_t>(index);
        if (listener_) {
            listener_->beginRecording(index);
        }
        return true;
    }
    void endRecording(std::size_t index, const WalkEnd& end) override {
        // The blocks move the progress line; the end draws it whole once.
        coverage_.recordings[index].trailingBytes = end.trailingBytes;
        // Offsets in the next recording count on from here: after a recording whose data ends at
        // 1000, a block at offset 200 reports 1200.
        done_ += end.dataEnd;
    }

    // Ends the stretch still open.
    [[nodiscard]] std::size_t recording() const { return file_; }
    // A stretch is stored only when the next one begins, so the last would be lost without this
    // call. The reset keeps a second call from storing it twice.
    void finish() {
        if (open_) {
            coverage_.stretches.append(*open_);
            open_.reset();
        }
        progress_.complete();
    }

  private:
    void placeInStretch(const TimelineBlock& block);

    Coverage& coverage_;
    CoverageOptions options_;
    SampleListener* listener_;
    std::int32_t msPerSample_;
    Progress progress_;
    const rec2txt::DecodePath figuresPath_ = rec2txt::bestDecodePath();
    std::uint32_t file_ = 0;
    // Recording of the latest block that held samples; it can lie further back than the previous
    // recording if that one held none.
    std::uint32_t lastHeldFile_ = 0;
    std::optional<Stretch> open_;
    std::uint64_t done_ = 0;  // bytes of the recordings walked
};

// A block that holds samples goes on the open stretch, or ends it at a
// gap, an overlap or damage and begins the next.
void CoverageVisitor::placeInStretch(const TimelineBlock& block) {
    // The first block has no open stretch to join, and a block after damage begins a new one even
    // if its time follows on without a break.
    const bool continues =
        open_ && block.seam && block.seam->seam == rec2txt::Seam::continuous && !block.afterDamage;
    if (continues) {
        open_->end = block.end(msPerSample_);
        open_->samples += static_cast<std::uint64_t>(block.samplesPerChannel());
        open_->lastFile = file_;
    } else {
        if (open_) {
            coverage_.stretches.append(*open_);
        }
        // Both file indexes start at this recording; lastFile moves on as blocks of later
        // recordings continue the stretch.
        open_ = Stretch{block.start, block.end(msPerSample_),
                        static_cast<std::uint64_t>(block.samplesPerChannel()), file_, file_};
    }
    if (block.timeStepMs) {
        coverage_.timeSteps.append({{block.info.number, *block.timeStepMs}, file_});
        // Compares sizes without the sign, so -500 replaces 300; of two equal sizes the earlier
        // one stays.
        if (std::llabs(*block.timeStepMs) > std::llabs(coverage_.largestTimeStepMs)) {
            coverage_.largestTimeStepMs = *block.timeStepMs;
        }
    }
    if (const auto seam = rec2txt::seamBefore(block, msPerSample_)) {
        // When the previous block lies in an earlier recording, the seam's near side is the file
        // remembered from that block, not the current one.
        const CoverageSeam found{*seam, block.previousInEarlierRecording ? lastHeldFile_ : file_,
                                 file_};
        (seam->kind == rec2txt::Seam::gap ? coverage_.gaps : coverage_.overlaps).append(found);
    }
    // Has to come after the seam is recorded, which still needs the file of the block before.
    lastHeldFile_ = file_;
}

bool CoverageVisitor::onBlock(const TimelineBlock& block, rec2txt::SampleRange wanted,
                              std::span<const char> made) {
    CoveredRecording& recording = coverage_.recordings[file_];
    ++recording.blocks;
    // Blocks without samples are counted above but touch neither the stretches nor the sample
    // times.
    if (block.samplesPerChannel() > 0) {
        placeInStretch(block);
        recording.samplesPerChannel += static_cast<std::uint64_t>(block.samplesPerChannel());
        if (!recording.firstSample) {
            recording.firstSample = block.start;
        }
        // Overwritten by each block with samples, so it ends up with the last one walked, while
        // firstSample keeps the first.
        recording.lastSample = block.end(msPerSample_) - msPerSample_;
    }
    if (options_.withSamples && made.size() >= kFigureBytes) {
        std::array<ChannelFigures, 8> part;
        // Copied out instead of read in place, because a span of bytes need not be aligned for
        // ChannelFigures.
        std::memcpy(part.data(), made.data(), kFigureBytes);
        mergeFigures(coverage_.channels, part);
        // Removes the figures so that the listener receives just the bytes its own work() wrote.
        made = made.subspan(kFigureBytes);
    }
    if (listener_) {
        listener_->onBlock(block, partOf(block, wanted, msPerSample_), made);
    }
    progress_.update(done_ + block.info.offset);
    return true;
}

}  // namespace

Coverage coverageOf(RecordingSet& set, const CoverageOptions& options, SampleListener* listener) {
    Coverage coverage;
    coverage.header = set.header;
    coverage.withSamples = options.withSamples;
    coverage.leftOut = set.leftOut;
    for (const SetMember& member : set.members) {
        // One entry per member in the same order, so the index given to beginRecording() fits both
        // lists. They must exist before the walk.
        coverage.recordings.push_back({member.path, 0, 0, std::nullopt, std::nullopt, 0, 0});
    }
    for (std::int32_t c = 1; c <= set.header.numChannels; ++c) {
        ChannelFigures figures;
        // Channel numbers start at 1, while their places in the list start at 0.
        figures.channel = c;
        coverage.channels.push_back(figures);
    }
    CoverageVisitor visitor(coverage, options, listener, set.totalBytes());
    WalkOptions walk;
    // Without samples no block has work for another thread.
    walk.work = visitor.wantsSamples();
    walk.threads = options.threads;
    walk.madeCapacity = visitor.madeCapacity();
    const WalkEnd end = walkRecordingSet(set, visitor, walk);
    // Runs after a failed walk too, so the stretch reached by then is kept.
    visitor.finish();
    coverage.failure = end.failure;
    if (!end.failure.ok()) {
        // The recording begun last is the one where the walk stopped.
        coverage.failedPath = set.members[visitor.recording()].path;
    }
    return coverage;
}

}  // namespace rectool
