#pragma once

#include <pybind11/pybind11.h>

// The module's describe_station: the station of recordings whose span is
// known, from a station file and the codes options, as rectool matches it.

namespace recpy {

void addStationBinding(pybind11::module_& module);

}  // namespace recpy
