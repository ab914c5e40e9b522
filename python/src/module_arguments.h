#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

#include "segments.h"

// What a recording and a timeline of the module alike take from Python and
// give back to it.

namespace recpy {

// Refuses with ValueError no channel, or one outside 1 to numChannels.
void checkChannels(const std::vector<std::int32_t>& channels, std::int32_t numChannels);

// The stretches of a plan: for each, a list of (block index, first sample,
// count).
[[nodiscard]] pybind11::list planList(const std::vector<SegmentPlan>& plan);

}  // namespace recpy
