#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "timeline_set.h"

// The tables of a timeline of several recordings: those of one recording,
// each with the recording of its blocks beside their numbers (an index in
// the timeline's order): blocks and damage a "file", gaps and overlaps an
// "after_file" and a "before_file", runs a "first_file" and a "last_file".

namespace recpy {

namespace py = pybind11;

// Made once when the module is loaded, after the one-recording dtypes:
// TIMELINE_BLOCK_DTYPE, TIMELINE_GAP_DTYPE, ...
void addTimelineTableDtypes(py::module_& module);

[[nodiscard]] py::array timelineBlockTable(const SetScan& set);
[[nodiscard]] py::array timelineGapTable(const SetScan& set, std::int32_t msPerSample);
[[nodiscard]] py::array timelineTimeStepTable(const SetScan& set);
[[nodiscard]] py::array timelineOverlapTable(const SetScan& set, std::int32_t msPerSample);
[[nodiscard]] py::array timelineDamageTable(const SetScan& set);
[[nodiscard]] py::array timelineAlarmTable(const SetScan& set);
[[nodiscard]] py::array timelineStatusRunTable(const SetScan& set);

}  // namespace recpy
