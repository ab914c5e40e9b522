/*
 * Turns what the library reports into Python objects: a recording's header becomes a dict, and a
 * failed status becomes an exception object built by a factory in rectool._errors. The exception
 * is returned, not raised, so raising it is left to the caller.
 */
#include "module_failure.h"

#include <optional>

#include "toolkit/foreign_format.h"

namespace recpy {

py::dict headerFields(const rec2txt::Recording& recording) {
    const rec2txt::FileHeader& h = recording.header();
    py::list problems;
    // Problems go over as their names in a list, which is empty for a header without any; they do
    // not stop the other fields from being filled.
    for (const rec2txt::Error problem : rec2txt::headerProblems(h)) {
        problems.append(rec2txt::errorName(problem));
    }
    py::dict fields;
    fields["header_check"] = h.headerCheck;
    fields["sample_rate"] = h.sampleRate;
    fields["samples_per_second"] = h.samplesPerSecond;
    fields["num_channels"] = h.numChannels;
    fields["num_blocks"] = h.numBlocks;
    fields["last_block_size"] = h.lastBlockSize;
    fields["first_block_time"] = h.firstBlockTime;
    fields["last_block_time"] = h.lastBlockTime;
    fields["last_file_offset"] = h.lastFileOffset;
    fields["ms_per_sample"] = h.msPerSample;
    fields["flag_len"] = h.flagLen;
    fields["payload_capacity"] = h.payloadCapacity;
    fields["sample_capacity"] = h.sampleCapacity;
    fields["block_table"] = py::bytes(reinterpret_cast<const char*>(recording.blockTable().data()),
                                      recording.blockTable().size());
    fields["problems"] = problems;
    return fields;
}

py::object recordingError(const rec2txt::Status& status, const std::string& path,
                          const py::object& header) {
    const py::object make = py::module_::import("rectool._errors").attr("library_error");
    // The file is looked at again only after a header failure with a path to open; a read failure
    // further in keeps its own message.
    const std::optional<std::string> format =
        toolkit::isHeaderFailure(status.error) && !path.empty() ? toolkit::foreignFormatOfFile(path)
                                                                : std::nullopt;
    if (format) {
        // A recognised foreign format replaces the library's description, and the system error
        // becomes 0 and the header None, since header fields read from such a file would mean
        // nothing.
        return make(rec2txt::errorName(status.error), toolkit::notARecording(*format), 0,
                    py::bytes(path), py::none(), *format);
    }
    return make(rec2txt::errorName(status.error), rec2txt::describe(status.error),
                status.systemError, py::bytes(path), header, py::none());
}

}  // namespace recpy
