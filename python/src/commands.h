#pragma once

#include <pybind11/pybind11.h>

// `python3 -m rectool info`, `export` and `view`: rectool's own command
// line, run in this process as the program runs it.

namespace recpy {

void addCommands(pybind11::module_& module);

}  // namespace recpy
