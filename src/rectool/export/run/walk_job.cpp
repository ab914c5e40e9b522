/*
 * Turns a checked WalkPlan into what a walk runs on: the writer of its format and its job.
 * makeFormatWriter visits the variant of settings in the plan: table settings give a TableFormat
 * directly, field settings go through makeFieldWriter, which chooses between SAC and miniSEED.
 * jobOf then copies the plan's values into a job and points it at a writer and a report that the
 * caller owns, so both must outlive the job.
 */
#include "rectool/export/run/walk_job.h"

#include <utility>

#include "rectool/export/output_names.h"
#include "rectool/export/sac/sac_format.h"
#include "rectool/export/table/table_format.h"
#ifdef REC2TXT_HAVE_MSEED
#include "rectool/export/mseed/mseed_format.h"
#endif

namespace rectool {

namespace {

// A pattern the plan has checked.
NamePattern checkedPattern(const std::string& text) {
    std::string why;
    // A text that does not parse is taken literally, and the reason in why is dropped.
    return parseOutputPattern(text, why).value_or(NamePattern::literal(text));
}

struct WriterOf {
    const WalkPlan& plan;

    std::unique_ptr<FormatWriter> operator()(const TableSettings& table) const {
        return std::make_unique<TableFormat>(plan.set.header, table.format, table.time, table.gaps,
                                             plan.channels, checkedPattern(table.pattern),
                                             table.codes, table.fillValue, table.names);
    }
    std::unique_ptr<FormatWriter> operator()(const FieldSettings& field) const {
        return makeFieldWriter(field, recordingLayout(plan.set.header, plan.channels), plan.threads,
                               plan.recordings, plan.stationFile);
    }
};

}  // namespace

std::unique_ptr<FormatWriter> makeFieldWriter(
    const FieldSettings& settings, FieldLayout layout, [[maybe_unused]] unsigned threads,
    [[maybe_unused]] const std::vector<std::string>& recordings,
    [[maybe_unused]] const std::string& stationFile) {
    if (settings.format == ExportFormat::sac) {
        std::optional<NamePattern> pattern;
        // An empty output leaves the pattern unset, which makes SacFormat build the field's
        // default names instead.
        if (!settings.output.empty()) {
            pattern = checkedPattern(settings.output);
        }
        return std::make_unique<SacFormat>(std::move(layout), settings.station, std::move(pattern));
    }
#ifdef REC2TXT_HAVE_MSEED
    // With a pattern the writer gets a guard made of the recordings and the station file; with one
    // plain output it gets the name alone.
    if (settings.outputPattern) {
        return std::make_unique<MseedFormat>(
            std::move(layout), settings.station.codes(), mseedEncodingOf(settings.encoding),
            settings.recordLength, checkedPattern(*settings.outputPattern),
            outputGuardOf(recordings, stationFile), threads);
    }
    return std::make_unique<MseedFormat>(std::move(layout), settings.station.codes(),
                                         mseedEncodingOf(settings.encoding), settings.recordLength,
                                         settings.output, threads);
#else
    return nullptr;  // never planned: the plan refuses mseed in such a build
#endif
}

std::unique_ptr<FormatWriter> makeFormatWriter(const WalkPlan& plan) {
    return std::visit(WriterOf{plan}, plan.settings);
}

ExportJob jobOf(const WalkPlan& plan, FormatWriter& format, ExportReport& report) {
    ExportJob job;
    job.format = &format;
    job.window = plan.window;
    job.recordings = plan.recordings;
    job.salvage = plan.salvage;
    job.progress = plan.progress;
    const auto* table = std::get_if<TableSettings>(&plan.settings);
    // Marked gaps neither split nor fill a table, so without a time column the rows on both sides
    // of a seam would look continuous. Field settings leave table null and never refuse here.
    job.refuseSeams =
        table != nullptr && table->time == TimeColumn::none && table->gaps == GapMode::mark;
    job.threads = plan.threads;
    job.report = &report;
    job.stationFile = plan.stationFile;
    return job;
}

}  // namespace rectool
