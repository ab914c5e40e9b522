#pragma once

#include <string>

#include "rec2txt/error.h"

// Where the messages of an export go. rectool prints each on standard
// error after "rectool: "; the Python module makes the failure that ends an
// export its exception instead, and leaves the notes to the recording's
// tables, which hold what they say.

namespace rectool {

class ExportReport {
  public:
    virtual ~ExportReport() = default;

    // A gap, an overlap, damage, bytes after the last block, a window
    // without samples: the export goes on, or ends with what it has.
    virtual void note(const std::string& text);
    // The arguments, or an output's name, refused before anything of that
    // output is written.
    virtual void refused(const std::string& text);
    // An output that could not be created or written: its name and the
    // errno. A pipe whose reader has left (EPIPE) is printed as nothing.
    virtual void outputFailed(const std::string& name, int error, const std::string& text);
    // The recording at path could not be read, or memory was lacking (path
    // empty).
    virtual void recordingFailed(const rec2txt::Status& status, const std::string& path,
                                 const std::string& text);
    // An output the export created, before anything is written into it.
    virtual void created(const std::string& /*name*/) {}
};

}  // namespace rectool
