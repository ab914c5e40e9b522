#pragma once

#include <pybind11/pybind11.h>

#include <cstring>
#include <string>
#include <vector>

#include "module_failure.h"
#include "parameter_names.h"
#include "rectool/export/report.h"

namespace recpy {

// What a write met, kept while it runs without the interpreter's lock and
// raised once the lock is back. Notes of gaps and overlaps are dropped:
// the recording's tables hold them, and damage is warned of in Python.
class KeptReport final : public rectool::ExportReport {
  public:
    void note(const std::string& /*text*/) override {}
    void refused(const std::string& text) override { keep(Kind::refused, text); }
    void outputFailed(const std::string& name, int error, const std::string& text) override {
        if (keep(Kind::output, text)) {
            name_ = name;
            error_ = error;
        }
    }
    void recordingFailed(const rec2txt::Status& status, const std::string& path,
                         const std::string& text) override {
        if (keep(Kind::recording, text)) {
            status_ = status;
            failedPath_ = path;
        }
    }
    void created(const std::string& name) override { created_.push_back(name); }

    // Raises what ended the write, if anything did; else the paths created.
    pybind11::list finish(const std::string& recordingPath) const {
        switch (kind_) {
            case Kind::refused:
                throw pybind11::value_error(inParameterNames(text_));
            case Kind::output:
                raiseOsError();
            case Kind::recording:
                throw Failure{status_, failedPath_.empty() ? recordingPath : failedPath_};
            case Kind::none:
                break;
        }
        pybind11::list paths;
        for (const std::string& name : created_) {
            paths.append(pybind11::bytes(name));
        }
        return paths;
    }

  private:
    enum class Kind : std::uint8_t { none, refused, output, recording };

    bool keep(Kind kind, const std::string& text) {
        if (kind_ != Kind::none) {
            return false;  // the first failure is the one that counts
        }
        kind_ = kind;
        text_ = text;
        return true;
    }

    [[noreturn]] void raiseOsError() const {
        const pybind11::object name =
            pybind11::module_::import("os").attr("fsdecode")(pybind11::bytes(name_));
        // OSError(errno, text, name) is the subclass of its errno, as the
        // built-in open raises it.
        const pybind11::object error = pybind11::module_::import("builtins")
                                           .attr("OSError")(error_, std::strerror(error_), name);
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        throw pybind11::error_already_set();
    }

    Kind kind_ = Kind::none;
    std::string text_;
    std::string name_;
    int error_ = 0;
    rec2txt::Status status_;
    std::vector<std::string> created_;
    std::string failedPath_;
};

}  // namespace recpy
