#pragma once

#include <rec2txt/timeline.h>

#include <cstdint>
#include <vector>

#include "timeline_scan.h"

// Which samples a read takes, as continuous stretches: a new stretch begins
// at every gap, overlap or damage, and each takes of its blocks the samples
// that lie in the window. Without salvage a read ends at the first damage
// that is not a block cut by the end of its file, as an export does.

namespace recpy {

struct BlockPart {
    std::size_t block = 0;  // index in the scan
    rec2txt::SampleRange samples{};
    std::int64_t row = 0;  // of the part's first sample in its stretch
};

struct SegmentPlan {
    std::vector<BlockPart> parts;
    std::int64_t rows = 0;
};

[[nodiscard]] std::vector<SegmentPlan> planSegments(const Scan& scan,
                                                    const rec2txt::TimeWindow& window,
                                                    std::int32_t msPerSample, bool salvage);

}  // namespace recpy
