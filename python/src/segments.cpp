#include "segments.h"

#include <optional>

namespace recpy {

namespace {

// Whether a block goes on the stretch that the block at index `last` ended.
bool continuesFrom(const ScannedBlock& scanned, std::optional<std::size_t> last) {
    const rec2txt::TimelineBlock& block = scanned.block;
    return last && scanned.previousHeld == last && !block.afterDamage && block.seam &&
           block.seam->seam == rec2txt::Seam::continuous;
}

}  // namespace

std::vector<SegmentPlan> planSegments(const Scan& scan, const rec2txt::TimeWindow& window,
                                      std::int32_t msPerSample, bool salvage) {
    const std::size_t readable =
        salvage || scan.damage.empty() ? scan.blocks.size() : scan.damage.front().blocksBefore;
    std::vector<SegmentPlan> segments;
    std::optional<std::size_t> lastTaken;  // the block that ends the open stretch
    for (std::size_t i = 0; i < readable; ++i) {
        const rec2txt::TimelineBlock& block = scan.blocks[i].block;
        if (block.samplesPerChannel() == 0) {
            continue;  // no samples: neither ends nor continues a stretch
        }
        const rec2txt::SampleRange range =
            rec2txt::samplesInWindow(window, block.start, block.samplesPerChannel(), msPerSample);
        if (range.count == 0) {
            lastTaken.reset();
            continue;
        }
        if (!continuesFrom(scan.blocks[i], lastTaken)) {
            segments.emplace_back();
        }
        SegmentPlan& segment = segments.back();
        segment.parts.push_back({i, range, segment.rows});
        segment.rows += range.count;
        lastTaken = i;
    }
    return segments;
}

}  // namespace recpy
