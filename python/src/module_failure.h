#pragma once

#include <pybind11/pybind11.h>
#include <rec2txt/rec2txt.h>

#include <string>

// What the module's classes raise: a failure of the library, which Python
// sees as rectool.RecordingError, and the header fields it may carry.

namespace recpy {

namespace py = pybind11;

// A failure of the library, raised in Python as rectool.RecordingError.
struct Failure {
    rec2txt::Status status;
    std::string path;
    py::object header = py::none();  // for a header that blocks cannot be read with
};

// The fields of a file header as rectool.Header takes them, its problems included.
[[nodiscard]] py::dict headerFields(const rec2txt::Recording& recording);

// The rectool.RecordingError of a failure; of a file of another kind, one
// that says so ("not a recording; this looks like miniSEED") and has no header.
[[nodiscard]] py::object recordingError(const rec2txt::Status& status, const std::string& path,
                                        const py::object& header);

}  // namespace recpy
