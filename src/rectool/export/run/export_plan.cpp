/*
 * Turns the options of an export into a plan that can be run later, or reports a refusal and
 * yields nothing. planExport rejects options that clash with the format, expands the inputs and
 * then branches: txt goes to planTxt with a single recording, while the other formats open a
 * recording set and become a WalkPlan. mseed and sac get their settings through planFieldExport,
 * csv and tsv through tableSettings and nameColumns, and both ways end in finishWalkPlan, which
 * resolves the window and checks the outputs. The set and the channels are moved into the plan, so
 * each step that reads them directly has to come before that move.
 */
#include "rectool/export/run/export_plan.h"

#include <unistd.h>

#include <utility>

#include "rec2txt/header.h"
#include "rectool/export/export_station.h"
#include "rectool/export/output_names.h"
#include "rectool/export/run/walk_job.h"
#include "rectool/output/channel_name.h"
#include "rectool/output/messages.h"
#include "rectool/output/output_guard.h"
#include "rectool/station/sample_span.h"
#include "rectool/timeline/channel_list.h"
#include "rectool/timeline/input.h"
#include "rectool/timeline/input_list.h"
#include "toolkit/timeline_order.h"
#ifdef REC2TXT_HAVE_MSEED
#include "rectool/export/mseed/mseed_records.h"
#endif

namespace rectool {

namespace {

// The options that only some formats take, refused by the others.
std::string optionRefused(const ExportOptions& options) {
    const bool field = options.format == ExportFormat::mseed || options.format == ExportFormat::sac;
    const char* format = field ? (options.format == ExportFormat::mseed ? "mseed" : "sac")
                               : (options.format == ExportFormat::txt ? "txt" : "csv and tsv");
    std::vector<const char*> refused;
    // mseed refuses three options here and sac those three and three more, among them --output,
    // since a sac export is named by a pattern alone. planExport counts on this when it fills
    // FieldExport.output.
    if (field) {
        refused = {"--time", "--gaps", "--heading"};
        if (options.format == ExportFormat::sac) {
            refused.insert(refused.end(), {"--encoding", "--record-length", "--output"});
        }
    } else {
        refused = {"--encoding", "--record-length"};
    }
    if (options.output && options.outputPattern) {
        return "give -o or --output-pattern, not both";
    }
    // Stops fill for txt, mseed and sac alike, so planTxt's own test of the gaps has only the
    // other modes left to turn away.
    if (options.format != ExportFormat::csv && options.format != ExportFormat::tsv &&
        options.gaps == GapMode::fill) {
        return joined("--gaps fill does not apply to ", format, ": only csv and tsv fill gaps");
    }
    // Asks whether the option was given and not what it holds, because fill without a value is
    // valid and leaves the cells empty.
    if (options.gaps != GapMode::fill && options.wasGiven("--fill-value")) {
        return "--fill-value applies only with --gaps fill";
    }
    // The first match in list order is the one reported: sac with both --encoding and --time gets
    // the message on --time.
    for (const char* name : refused) {
        if (options.wasGiven(name)) {
            return joined(name, " does not apply to ", format);
        }
    }
    // An empty string means that nothing is refused; planExport tests for exactly that.
    return {};
}

bool progressOf(const ExportOptions& options) {
    // An explicit choice wins. Without one, progress shows only while standard error is a
    // terminal, so a redirected log gets none.
    return options.progress.value_or(isatty(STDERR_FILENO) == 1);
}

StationOptions stationOptionsOf(const ExportOptions& options) {
    return {{options.network, options.station, options.location, options.channelCodes},
            options.stationFile};
}

// The txt files' names, one per channel, from the recording's first
// instant and the station's codes.
std::optional<std::vector<std::string>> txtPaths(const ExportOptions& options,
                                                 const std::vector<std::int32_t>& channels,
                                                 const StationCodes& codes,
                                                 std::optional<rec2txt::UnixMs> first,
                                                 ExportReport& report) {
    // Kept parallel to channels: planTxt labels paths[i] with the channel at index i.
    std::vector<std::string> paths;
    if (options.outputPattern) {
        std::string why;
        const auto pattern = parseOutputPattern(*options.outputPattern, why);
        if (!pattern) {
            report.refused(why);
            return std::nullopt;
        }
        // Without {channel}, two channels would expand to one and the same name, as only the
        // channel's number and code differ between the calls below.
        if (channels.size() > 1 && !patternHasChannel(*pattern)) {
            report.refused(
                "--output-pattern must hold {channel} for several channels of txt files");
            return std::nullopt;
        }
        // One index serves channels and codes.channels, so the station's codes must be in the
        // order of the selected channels. Where first is empty, the name is made with time 0.
        for (std::size_t i = 0; i < channels.size(); ++i) {
            paths.push_back(
                expandPattern(*pattern, {channels[i], 1, first.value_or(0), codes.channels[i],
                                         codes.network, codes.station, codes.location}));
        }
        return paths;
    }
    // There is no default output here, unlike tableSettings, which falls back to "-".
    if (!options.output) {
        report.refused(
            "txt needs -o PATH, or --output-pattern with {channel} for several channels");
        return std::nullopt;
    }
    if (channels.size() > 1) {
        report.refused("several channels of txt files need --output-pattern with {channel}");
        return std::nullopt;
    }
    paths.push_back(*options.output);
    return paths;
}

// txt is the converter's file of one recording, read twice.
std::optional<ExportPlan> planTxt(const ExportOptions& options, const std::string& path,
                                  ExportReport& report) {
    // usable holds either the failure to open or the verdict on the header, so one test covers
    // both. Everything below may then read the header.
    auto recording = openInput(path);
    const rec2txt::Status usable =
        recording ? rec2txt::checkHeader(recording->header()) : recording.status();
    if (!usable.ok()) {
        report.refused(joined(path, ": ", whyUnusable(path, recording, usable)));
        return std::nullopt;
    }
    std::string why;
    // The list is checked against the header's channel count, hence only after the header has
    // passed.
    const auto channels = parseChannelList(options.channels, recording->header().numChannels, why);
    if (!channels) {
        report.refused(joined("--channels ", options.channels, ": ", why));
        return std::nullopt;
    }
    if (options.gaps != GapMode::mark) {
        report.refused("txt files are never split or filled: they are rec2txt's files");
        return std::nullopt;
    }
    if (options.salvage) {
        report.refused("--salvage does not apply to txt: its files end where rec2txt's do");
        return std::nullopt;
    }
    if (!recording->seekable()) {
        report.refused("--format txt reads the recording twice, as rec2txt does; give a file");
        return std::nullopt;
    }
    // The texts are read before the recording's first time is known; resolveTickWindow below turns
    // them into a window once it is.
    const auto texts = readWindowTexts(options.start, options.end);
    if (!texts) {
        return std::nullopt;
    }
    const auto first = toolkit::firstFullTime(*recording);
    if (!first) {
        report.refused(joined(path, ": ", describeFailure(first.status())));
        return std::nullopt;
    }
    // The window, the station and the paths form a chain: each is worked out only if the one
    // before it succeeded, and a failure carries through as an empty value to the single test of
    // paths. A set paths therefore implies a set window, which the later *window relies on.
    const auto window = resolveTickWindow(*texts, *first);
    const std::optional<StationMetadata> station =
        window ? exportStation(stationOptionsOf(options),
                               describedRecording(path, *recording, *channels, *first), report)
               : std::nullopt;
    auto paths =
        station ? txtPaths(options, *channels, station->codes(), *first, report) : std::nullopt;
    if (!paths) {
        return std::nullopt;
    }
    // The guard learns of the files that are read, the recording by its descriptor and the station
    // file by its name, before it is asked about the first output.
    OutputGuard guard({recording->descriptor()});
    if (options.stationFile) {
        guard.alsoReads(*options.stationFile, "the station file");
    }
    for (std::size_t i = 0; i < paths->size(); ++i) {
        // The label tells the outputs apart in a refusal, so a lone path goes without one.
        const std::string label = paths->size() > 1 ? channelName((*channels)[i]) : "";
        if (const std::optional<std::string> refused = guard.take((*paths)[i], label)) {
            report.refused(*refused);
            return std::nullopt;
        }
    }
    // paths is moved into the job only now, after the guard has gone through it. The count needs
    // the finished job, and it comes last so that the pass over the recording is spent only on a
    // plan that has met every other condition.
    TxtExport job{path, *channels, std::move(*paths), *window, options.heading, options.threads};
    const std::optional<std::uint32_t> count = countTxtSamples(*recording, job);
    if (!count) {
        return std::nullopt;
    }
    return TxtPlan{std::move(*recording), std::move(job), *count};
}

// The settings of a csv or tsv export: its time column, its gaps, and the
// pattern that names its outputs.
std::optional<TableSettings> tableSettings(const ExportOptions& options, ExportReport& report) {
    // The "-" and the false are placeholders, replaced below from the options. The two empty
    // members at the end, the codes and the names, are filled by nameColumns.
    TableSettings table{
        options.format, options.time, options.gaps, options.fillValue, "-", false, {}, {}};
    if (options.outputPattern && options.output) {
        report.refused("give -o or --output-pattern, not both");
        return std::nullopt;
    }
    // -o names one file, braces and all.
    table.pattern = options.outputPattern.value_or(escapedBraces(options.output.value_or("-")));
    std::string why;
    // The path of -o goes through the same parser as a pattern. With its braces doubled, a{b}.csv
    // becomes a{{b}}.csv and is read as plain text, not as a field.
    auto pattern = parseOutputPattern(table.pattern, why);
    if (!pattern) {
        report.refused(why);
        return std::nullopt;
    }
    // One output a channel follows from the pattern alone; there is no separate option for it. It
    // is read before {start} may be added below, which does not change the answer.
    table.perChannel = patternHasChannel(*pattern);
    // Split needs a name that differs from segment to segment. A pattern without one gets {start}
    // worked into it, except "-", which stands for one stream and cannot be divided; that refusal
    // applies whether "-" came from the default, from -o or from the pattern.
    if (options.gaps == GapMode::split && !patternHasSegment(*pattern)) {
        if (table.pattern == "-") {
            report.refused("--gaps split writes several files: give -o PATH or --output-pattern");
            return std::nullopt;
        }
        table.pattern = patternFromPath(table.pattern, "{start}");
    }
    return table;
}

// The codes the outputs' names take, and the columns' names: the
// channels' codes where a station file or a code is given; else none, and
// the rows name them by number. False after a refusal.
bool nameColumns(const StationOptions& options, RecordingSet& set,
                 const std::vector<std::int32_t>& channels, TableSettings& table,
                 ExportReport& report) {
    // Matching needs the recordings' own description, so the set must still be whole here:
    // planExport moves it into the plan only afterwards.
    const std::optional<StationMetadata> station =
        exportStation(options, describedSet(set, channels), report);
    if (!station) {
        return false;
    }
    // The codes are stored in every case, since a pattern may use them, but the column names only
    // for a known station. names is thus either empty or holds one entry for each channel, in the
    // order of channels.
    table.codes = station->codes();
    if (station->known) {
        for (std::size_t k = 0; k < channels.size(); ++k) {
            table.names.push_back(station->channelName(k));
        }
    }
    return true;
}

// The window on full times, then the outputs: the last checks of a walk,
// which need the first day and the format.
std::optional<WalkPlan> finishWalkPlan(WalkPlan plan, const WindowTexts& texts,
                                       ExportReport& report) {
    // The texts could not be resolved earlier, because the set's first time is known only once its
    // recordings are open. The plan arrives with an empty window, which must be filled before the
    // writer and the job are made from it.
    const std::optional<rec2txt::TimeWindow> window = resolveWindow(texts, plan.set.firstTime());
    if (!window) {
        return std::nullopt;
    }
    plan.window = *window;
    // This writer serves the check alone and is gone on return; runWalkPlan makes another from the
    // same plan. It has to outlive the job, which is built on a reference to it.
    const std::unique_ptr<FormatWriter> format = makeFormatWriter(plan);
    if (!checkExportOutputs(plan.set, jobOf(plan, *format, report))) {
        return std::nullopt;
    }
    return plan;
}

// The walk as the plan of an export; a plan is moved, never copied.
std::optional<ExportPlan> exportOf(std::optional<WalkPlan> walk) {
    if (!walk) {
        return std::nullopt;
    }
    // Made in place: a temporary variant's destructor misleads GCC's
    // maybe-uninitialized warning.
    return std::optional<ExportPlan>(std::in_place, std::in_place_type<WalkPlan>, std::move(*walk));
}

}  // namespace

std::optional<FieldSettings> planFieldSettings(const FieldExport& request,
                                               const DescribedRecordings& recordings,
                                               ExportReport& report) {
    // The station comes first, so a bad station file is reported ahead of a bad pattern or record
    // length. runSegmentExport calls this function too, so a change to the order or the messages
    // shows in both kinds of export.
    std::optional<StationMetadata> station = exportStation(request.station, recordings, report);
    if (!station) {
        return std::nullopt;
    }
    std::string why;
    FieldSettings settings;
    settings.format = request.format;
    settings.station = std::move(*station);
    settings.encoding = request.encoding;
    settings.output = request.output;
    // The pattern sits in different members: for sac it is output, where empty means none, and for
    // mseed it is outputPattern, while output is a plain file name and is not parsed.
    const std::optional<std::string> patternText =
        request.format == ExportFormat::sac
            ? (request.output.empty() ? std::nullopt : std::optional(request.output))
            : request.outputPattern;
    // Parsed only to be checked. The settings keep the text, not the parsed form.
    std::optional<NamePattern> pattern;
    if (patternText) {
        pattern = parseOutputPattern(*patternText, why);
        if (!pattern) {
            report.refused(why);
            return std::nullopt;
        }
    }
    // sac is finished here, ahead of the build switch, so it can be planned without miniSEED
    // support, and its recordLength keeps the default. Without a pattern there is no problem to
    // look for, and the empty string says so.
    if (request.format == ExportFormat::sac) {
        const std::string problem =
            pattern ? sacPatternProblem(*pattern, recordings.channels.size()) : std::string();
        if (!problem.empty()) {
            report.refused(problem);
            return std::nullopt;
        }
        return settings;
    }
    settings.outputPattern = request.outputPattern;
#ifdef REC2TXT_HAVE_MSEED
    if (!isMseedRecordLength(request.recordLength)) {
        report.refused(joined("--record-length ", std::to_string(request.recordLength),
                              ": not a power of two from 256 to 65536"));
        return std::nullopt;
    }
    // Only output that would really reach the terminal is refused: a pattern sends it to files,
    // and a pipe or a redirection fails the isatty test.
    if (!pattern && request.output == "-" && isatty(STDOUT_FILENO) == 1) {
        report.refused(
            "miniSEED is binary and standard output is a terminal: give -o FILE, or a pipe");
        return std::nullopt;
    }
    // Narrowed only after the check on the 64-bit value. Done the other way round, 4294967808
    // (2^32 + 512) would shrink to 512 and pass for a valid length.
    settings.recordLength = static_cast<std::int32_t>(request.recordLength);
    return settings;
#else
    report.refused("--format mseed: this build of rectool lacks miniSEED (libmseed-dev)");
    return std::nullopt;
#endif
}

std::optional<WalkPlan> planFieldExport(RecordingSet set, std::vector<std::string> recordings,
                                        std::vector<std::int32_t> channels,
                                        const FieldExport& request, const WindowTexts& window,
                                        bool salvage, bool progress, ExportReport& report) {
    // Has to precede the moves below, since describedSet reads both set and channels.
    auto settings = planFieldSettings(request, describedSet(set, channels), report);
    if (!settings) {
        return std::nullopt;
    }
    // The window stays empty until finishWalkPlan resolves it. An empty stationFile stands for no
    // station file.
    WalkPlan plan{.set = std::move(set),
                  .recordings = std::move(recordings),
                  .channels = std::move(channels),
                  .window = {},
                  .salvage = salvage,
                  .progress = progress,
                  .threads = request.threads,
                  .settings = std::move(*settings),
                  .stationFile = request.station.file.value_or("")};
    return finishWalkPlan(std::move(plan), window, report);
}

std::optional<ExportPlan> planExport(const ExportOptions& options, ExportReport& report) {
    if (const std::string refused = optionRefused(options); !refused.empty()) {
        report.refused(refused);
        return std::nullopt;
    }
    // Expanded before the formats part ways, so the test for a single txt recording counts the
    // expanded list and not the arguments as typed.
    auto inputs = expandInputs(options.files);
    if (!inputs) {
        return std::nullopt;
    }
    if (options.format == ExportFormat::txt) {
        if (inputs->size() != 1) {
            report.refused("--format txt takes one recording, as rec2txt does");
            return std::nullopt;
        }
        return planTxt(options, inputs->front(), report);
    }
    auto set = openRecordingSet(*inputs, options.salvage);
    if (!set) {
        return std::nullopt;
    }
    // A set can open and still hold no member. This is settled before the set's header is asked
    // for its channel count.
    if (set->members.empty()) {
        report.refused("no recording is left to export");
        return std::nullopt;
    }
    std::string why;
    auto channels = parseChannelList(options.channels, set->header.numChannels, why);
    if (!channels) {
        report.refused(joined("--channels ", options.channels, ": ", why));
        return std::nullopt;
    }
    const auto texts = readWindowTexts(options.start, options.end);
    if (!texts) {
        return std::nullopt;
    }
    if (options.format == ExportFormat::mseed || options.format == ExportFormat::sac) {
        // output takes its meaning from the format: for mseed the -o path or "-", for sac the
        // --output-pattern or an empty string. Only mseed fills outputPattern as well.
        FieldExport request{
            options.format,
            stationOptionsOf(options),
            options.encoding,
            options.recordLength,
            options.format == ExportFormat::mseed ? options.output.value_or("-")
                                                  : options.outputPattern.value_or(""),
            options.threads,
            options.format == ExportFormat::mseed ? options.outputPattern : std::nullopt};
        // The set, the inputs and the channels are handed over here; nothing on this path may read
        // them afterwards.
        return exportOf(planFieldExport(std::move(*set), std::move(*inputs), std::move(*channels),
                                        request, *texts, options.salvage, progressOf(options),
                                        report));
    }
    auto table = tableSettings(options, report);
    // The order decides which refusal is seen: the table's options first, then the station.
    // nameColumns completes the table in place, and both run while the set and the channels are
    // still here to be read.
    if (!table || !nameColumns(stationOptionsOf(options), *set, *channels, *table, report)) {
        return std::nullopt;
    }
    WalkPlan plan{.set = std::move(*set),
                  .recordings = std::move(*inputs),
                  .channels = std::move(*channels),
                  .window = {},
                  .salvage = options.salvage,
                  .progress = progressOf(options),
                  .threads = options.threads,
                  .settings = std::move(*table),
                  .stationFile = options.stationFile.value_or("")};
    return exportOf(finishWalkPlan(std::move(plan), *texts, report));
}

}  // namespace rectool
