/*
 * Turns the options of a Python call into a rectool::ArchiveRequest, runs the archive over the set
 * and gives back its report as JSON text. Python values are read first, the run goes on without
 * the interpreter lock, and the kept messages are settled once the lock is held again. A build
 * without the commands or miniSEED support only raises ValueError.
 */
#include "archiving.h"

#include <pybind11/stl.h>

#include "field_writing.h"
#include "kept_report.h"
#if defined(RECPY_HAVE_COMMANDS) && defined(REC2TXT_HAVE_MSEED)
#include "rectool/archive/archive_report.h"
#include "rectool/archive/archive_run.h"
#include "rectool/output/sink.h"
#endif

namespace py = pybind11;

namespace recpy {

std::string archiveSet(rectool::RecordingSet& set, const std::vector<std::int32_t>& channels,
                       std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                       bool salvage, const py::dict& options) {
#if defined(RECPY_HAVE_COMMANDS) && defined(REC2TXT_HAVE_MSEED)
    // None becomes an empty optional, but the key itself must be there: a missing one raises
    // KeyError.
    const auto text = [&](const char* name) {
        const py::object value = options[name];
        return value.is_none() ? std::nullopt : std::optional(value.cast<std::string>());
    };
    rectool::ArchiveRequest request;
    request.root = options["root"].cast<std::string>();
    request.layout = text("layout").value_or(rectool::kSdsLayout);
    request.replace = options["replace"].cast<bool>();
    request.station = {{text("network"), text("station"), text("location"), text("channel_codes")},
                       text("station_file")};
    request.encoding = recordEncodingOf(options["encoding"].cast<std::string>());
    request.recordLength = options["record_length"].cast<std::int64_t>();
    request.threads = options["threads"].cast<unsigned>();
    const rectool::WindowTexts window = windowOf(start, end);
    KeptReport report;
    rectool::StringSink json;
    {
        // From here to the end of the block no Python object may be touched, so the request and
        // the window are complete before it.
        const py::gil_scoped_release unlocked;
        const rectool::ArchiveOutcome outcome =
            rectool::runArchive(set, channels, request, window, salvage, false, report);
        rectool::writeArchiveJson(json, outcome);
    }
    // The report is finished with the lock held, outside the block above; a set without members
    // gives it an empty path.
    static_cast<void>(
        report.finish(set.members.empty() ? std::string() : set.members.front().path));
    return json.text;
#else
    static_cast<void>(set);
    static_cast<void>(channels);
    static_cast<void>(start);
    static_cast<void>(end);
    static_cast<void>(salvage);
    static_cast<void>(options);
    throw py::value_error("this build of rectool lacks the archive (it needs libmseed-dev)");
#endif
}

}  // namespace recpy
