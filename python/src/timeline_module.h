#pragma once

#include <pybind11/pybind11.h>

// The module's classes and functions for several recordings as one
// timeline (rectool.open_many), and for reading chosen blocks of a
// recording without its scan, as the tasks of a lazy array do.

namespace recpy {

namespace py = pybind11;

// After the one-recording table dtypes are made.
void addTimelineBindings(py::module_& module);
void addPartReading(py::module_& module);

}  // namespace recpy
