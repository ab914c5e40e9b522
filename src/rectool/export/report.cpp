#include "rectool/export/report.h"

#include <cerrno>
#include <cstdio>

namespace rectool {

namespace {

void print(const std::string& text) {
    std::fprintf(stderr, "rectool: %s\n", text.c_str());
}

}  // namespace

void ExportReport::note(const std::string& text) {
    print(text);
}

void ExportReport::refused(const std::string& text) {
    print(text);
}

void ExportReport::outputFailed(const std::string& /*name*/, int error, const std::string& text) {
    // A reader that has gone away needs no message: it asked for no more.
    if (error != EPIPE) {
        print(text);
    }
}

void ExportReport::recordingFailed(const rec2txt::Status& /*status*/, const std::string& /*path*/,
                                   const std::string& text) {
    print(text);
}

}  // namespace rectool
