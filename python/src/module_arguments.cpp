/*
 * Checks channel numbers coming from Python and turns segment plans into nested Python lists going
 * back.
 */
#include "module_arguments.h"

#include <string>

namespace py = pybind11;

namespace recpy {

void checkChannels(const std::vector<std::int32_t>& channels, std::int32_t numChannels) {
    if (channels.empty()) {
        throw py::value_error("no channel asked for");
    }
    // Only the range is checked: with 3 channels, {3, 1, 1} passes, repeats and order included.
    for (const std::int32_t channel : channels) {
        if (channel < 1 || channel > numChannels) {
            throw py::value_error("channel " + std::to_string(channel) + " is not from 1 to " +
                                  std::to_string(numChannels));
        }
    }
}

py::list planList(const std::vector<SegmentPlan>& plan) {
    py::list segments;
    for (const SegmentPlan& segment : plan) {
        py::list parts;
        for (const BlockPart& part : segment.parts) {
            // Samples 100 to 149 of block 7 become (7, 100, 50).
            parts.append(py::make_tuple(part.block, part.samples.first, part.samples.count));
        }
        segments.append(parts);
    }
    return segments;
}

}  // namespace recpy
