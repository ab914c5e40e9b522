#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "timeline_scan.h"

// The tables of a scanned recording as NumPy structured arrays, with the
// words of rectool info's JSON report for their fields and datetime64 for
// every instant: blocks, gaps, overlaps, time steps, damage, alarms and
// status runs.

namespace recpy {

namespace py = pybind11;

// The dtypes of the tables, made once when the module is loaded and kept
// as its attributes (BLOCK_DTYPE, GAP_DTYPE, ...).
void addTableDtypes(py::module_& module);

[[nodiscard]] py::array blockTable(const Scan& scan);
[[nodiscard]] py::array gapTable(const Scan& scan, std::int32_t msPerSample);
[[nodiscard]] py::array overlapTable(const Scan& scan, std::int32_t msPerSample);
[[nodiscard]] py::array timeStepTable(const Scan& scan);
[[nodiscard]] py::array damageTable(const Scan& scan);
[[nodiscard]] py::array alarmTable(const Scan& scan);
[[nodiscard]] py::array statusRunTable(const Scan& scan);

}  // namespace recpy
