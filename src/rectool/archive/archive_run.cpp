/*
 * Checks an archive request, runs the export walk that feeds the archive, and sums up what
 * happened as a status. planArchive() settles the layout, streams and root, and refuses through
 * the messages before a store exists. runArchive() then builds the store, the format over it and
 * the job that points to the format, and these stay alive until the walk is over. outcomeOf()
 * reads the store last, since its results are complete only after the walk.
 */
#include "rectool/archive/archive_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "rectool/archive/archive_format.h"
#include "rectool/export/export_station.h"
#include "rectool/export/field_layout.h"
#include "rectool/export/mseed/mseed_format.h"
#include "rectool/export/walk.h"
#include "rectool/output/messages.h"
#include "rectool/station/sample_span.h"
#include "rectool/timeline/recording_set.h"
#include "toolkit/cpu_count.h"

namespace rectool {

namespace {

// The streams of the channels, once the layout, the station and the
// format's options pass; nothing after a refusal.
std::optional<std::vector<MseedStream>> streamsOf(const ArchiveRequest& request,
                                                  const ArchiveLayout& layout,
                                                  const FieldLayout& fields,
                                                  const DescribedRecordings& recordings,
                                                  ExportReport& messages) {
    const std::optional<StationMetadata> station =
        exportStation(request.station, recordings, messages);
    if (!station) {
        return std::nullopt;
    }
    const StationCodes codes = station->codes();
    // Checked before the streams are made, where the length is narrowed to 32 bits.
    if (!isMseedRecordLength(request.recordLength)) {
        messages.refused(joined("--record-length ", std::to_string(request.recordLength),
                                ": not a power of two from 256 to 65536"));
        return std::nullopt;
    }
    std::vector<MseedStream> streams;
    // The order of the streams matters: the archive's format and its gathering find a channel's
    // stream by its position in this vector.
    for (const std::string& channel : codes.channels) {
        const TraceCodes trace{codes.network, codes.station, codes.location, channel};
        // The codes go into the day files' paths, so each channel's are tried against the layout.
        // One that does not pass refuses the whole request.
        if (const std::string problem = layout.problem(trace); !problem.empty()) {
            messages.refused(problem);
            return std::nullopt;
        }
        streams.push_back({codes.network, codes.station, codes.location, channel, fields.sampleRate,
                           fields.msPerSample, mseedEncodingOf(request.encoding),
                           static_cast<std::int32_t>(request.recordLength)});
    }
    return streams;
}

bool rootUsable(const std::string& root, ExportReport& messages) {
    struct stat status {};
    if (root.empty()) {
        messages.refused("the archive's root must be a folder's path");
        return false;
    }
    // Refuses only what exists and is not a folder. A path that stat() fails on passes, a missing
    // folder among them, and a link to a folder passes because stat() follows it.
    if (::stat(root.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        messages.refused(joined(root, ": the archive's root is not a folder"));
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> namedRecordings(const RecordingSet& set) {
    std::vector<std::string> recordings = set.paths();
    for (const LeftOutRecording& left : set.leftOutRecordings) {
        recordings.push_back(left.path);
    }
    return recordings;
}

std::optional<ArchivePlan> planArchive(RecordingSet& set, const std::vector<std::int32_t>& channels,
                                       const ArchiveRequest& request, ExportReport& messages) {
    std::string why;
    auto layout = ArchiveLayout::parse(request.layout, why);
    if (!layout) {
        messages.refused(joined("--layout ", request.layout, ": ", why));
        return std::nullopt;
    }
    auto streams = streamsOf(request, *layout, recordingLayout(set.header, channels),
                             describedSet(set, channels), messages);
    // The root is looked at only once the streams are there, so a request with several faults gets
    // the first one's message.
    if (!streams || !rootUsable(request.root, messages)) {
        return std::nullopt;
    }
    std::string root = request.root;
    // Drops trailing slashes, so "/data/archive//" becomes "/data/archive". The size check keeps
    // "/" itself from becoming empty.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    // The layout is moved out only here, after streamsOf() has used it.
    return ArchivePlan{
        {root, std::move(*layout), request.replace, toolkit::threadCount(request.threads)},
        std::move(*streams)};
}

ArchiveOutcome outcomeOf(const ArchiveStore& store, int walked) {
    ArchiveOutcome outcome;
    outcome.results = store.results();
    outcome.replace = store.replaces();
    // True when some day file has conflicts that were not replaced: 5 conflicts with 3 replaced
    // leave 2 archived values standing. It is compared file by file, not on the totals.
    const bool kept =
        std::any_of(outcome.results.begin(), outcome.results.end(),
                    [](const DayFileResult& r) { return r.counts.conflicts > r.counts.replaced; });
    // Failure outranks the rest: a walk that ended with 2 still gives 1 if a day file was refused
    // or the store has an error.
    if (walked == 1 || store.refusedFiles() > 0 || store.error() != 0) {
        outcome.status = 1;
    } else {
        outcome.status = walked == 2 || kept ? 2 : 0;
    }
    return outcome;
}

ArchiveOutcome runArchive(RecordingSet& set, const std::vector<std::int32_t>& channels,
                          const ArchiveRequest& request, const WindowTexts& window, bool salvage,
                          bool progress, ExportReport& messages) {
    std::optional<ArchivePlan> plan = planArchive(set, channels, request, messages);
    if (!plan) {
        // A refused request gives no results and status 1, but still says whether replacing was
        // asked for.
        return {{}, request.replace, 1};
    }
    const std::optional<rec2txt::TimeWindow> resolved = resolveWindow(window, set.firstTime());
    if (!resolved) {
        return {{}, request.replace, 1};
    }
    const std::vector<std::string> recordings = namedRecordings(set);
    // Moves the settings out of the plan; the streams are a separate member and are still whole
    // for the format below.
    ArchiveStore store(std::move(plan->settings), recordings, messages);
    ArchiveFormat format(recordingLayout(set.header, channels), plan->streams, store,
                         toolkit::threadCount(request.threads));
    ExportJob job;
    // The job holds plain pointers to the format and the messages, and the format a reference to
    // the store, so all of them must outlive the walk.
    job.format = &format;
    job.window = *resolved;
    job.recordings = recordings;
    job.salvage = salvage;
    job.progress = progress;
    job.progressLabel = "archive";
    job.threads = request.threads;
    job.report = &messages;
    // The last check before the walk; after a refusal here nothing has been gathered or merged.
    if (!checkExportOutputs(set, job)) {
        return {{}, request.replace, 1};
    }
    // The walk runs to its end as an argument, before outcomeOf() starts, so the store read there
    // already has the walk's results.
    return outcomeOf(store, runExportWalk(set, job));
}

}  // namespace rectool
