#pragma once

#include <pybind11/pybind11.h>
#include <rec2txt/rec2txt.h>

#include <string>

namespace recpy {

// A failure of the library, raised in Python as rectool.RecordingError.
struct Failure {
    rec2txt::Status status;
    std::string path;
    pybind11::object header = pybind11::none();  // for a header that blocks cannot be read with
};

}  // namespace recpy
