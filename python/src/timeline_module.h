#pragma once

#include <pybind11/pybind11.h>

// The module's class for several recordings as one timeline
// (rectool.open_many).

namespace recpy {

namespace py = pybind11;

// After the one-recording table dtypes are made.
void addTimelineBindings(py::module_& module);

}  // namespace recpy
