#include "rectool/json_report.h"

#include "rectool/iso_time.h"
#include "rectool/messages.h"

namespace rectool {

namespace {

using Json = nlohmann::ordered_json;

Json errorJson(const rec2txt::Status& status) {
    return {{"name", rec2txt::errorName(status.error)}, {"message", describeFailure(status)}};
}

Json secondsOrNull(std::uint32_t seconds) {
    return seconds == 0 ? Json(nullptr) : Json(isoTime(std::int64_t{seconds} * 1000));
}

Json optionalTime(const std::optional<UnixMs>& t) {
    return t ? Json(isoTime(*t)) : Json(nullptr);
}

Json headerJson(const Summary& summary) {
    const rec2txt::FileHeader& h = *summary.header;
    Json problems = Json::array();
    for (const rec2txt::Error problem : summary.headerProblems) {
        problems.push_back(errorJson(rec2txt::failed(problem)));
    }
    return {{"header_check", h.headerCheck},
            {"format_mark", h.headerCheck & 0xFFU},
            {"sample_rate", h.sampleRate},
            {"samples_per_second", h.samplesPerSecond},
            {"num_channels", h.numChannels},
            {"num_blocks", h.numBlocks},
            {"last_block_size", h.lastBlockSize},
            {"last_file_offset", h.lastFileOffset},
            {"first_block_time", secondsOrNull(h.firstBlockTime)},
            {"last_block_time", secondsOrNull(h.lastBlockTime)},
            {"ms_per_sample", h.msPerSample},
            {"flag_len", h.flagLen},
            {"problems", problems}};
}

Json seamsJson(const std::vector<Seam>& seams, const char* samplesKey) {
    Json out = Json::array();
    for (const Seam& s : seams) {
        out.push_back({{"after_block", s.afterBlock},
                       {"before_block", s.beforeBlock},
                       {"start", isoTime(s.start)},
                       {"duration_ms", s.durationMs},
                       {samplesKey, s.samples}});
    }
    return out;
}

Json damageJson(const std::vector<Damage>& damage) {
    Json out = Json::array();
    for (const Damage& d : damage) {
        out.push_back({{"block", d.block},
                       {"offset", d.offset},
                       {"reason", rec2txt::errorName(d.reason.error)},
                       {"message", describeFailure(d.reason)},
                       {"cut", d.cut},
                       {"resumed_at", d.resumedAt ? Json(*d.resumedAt) : Json(nullptr)},
                       {"skipped_bytes", d.skippedBytes},
                       {"skipped_ms", d.skippedMs ? Json(*d.skippedMs) : Json(nullptr)}});
    }
    return out;
}

Json runJson(const BlockRun& run) {
    return {{"first_block", run.firstBlock},
            {"last_block", run.lastBlock},
            {"start", isoTime(run.start)},
            {"end", isoTime(run.end)}};
}

Json channelsJson(const Summary& summary) {
    Json out = Json::array();
    for (const ChannelFigures& c : summary.channels) {
        const bool known = summary.withSamples;
        const bool any = known && c.samples > 0;
        out.push_back({{"channel", c.channel},
                       {"samples", summary.samplesPerChannel},
                       {"min", any ? Json(c.min) : Json(nullptr)},
                       {"max", any ? Json(c.max) : Json(nullptr)},
                       {"mean", any ? Json(c.mean()) : Json(nullptr)},
                       {"rms", any ? Json(c.rms()) : Json(nullptr)},
                       {"full_scale", known ? Json(c.fullScale) : Json(nullptr)}});
    }
    return out;
}

Json blockListJson(const Summary& summary) {
    Json out = Json::array();
    for (const BlockLine& b : summary.blocks) {
        Json alarms = Json::array();
        for (std::int32_t c = 0; c < summary.header->numChannels; ++c) {
            if (b.alarms[static_cast<std::size_t>(c)] != 0) {
                alarms.push_back(c + 1);
            }
        }
        out.push_back({{"block", b.block},
                       {"offset", b.offset},
                       {"size", b.size},
                       {"block_date", secondsOrNull(b.blockDate)},
                       {"block_tick", b.blockTick},
                       {"start", isoTime(b.start)},
                       {"samples", b.samplesPerChannel},
                       {"status_flags", b.statusFlags},
                       {"status", stateName(stateOf(b.statusFlags))},
                       {"alarms", alarms}});
    }
    return out;
}

void addData(Json& out, const Summary& summary, const JsonReportOptions& options) {
    out["blocks"] = {{"declared", summary.header->numBlocks}, {"found", summary.blocksFound}};
    out["first_sample"] = optionalTime(summary.firstSample);
    out["last_sample"] = optionalTime(summary.lastSample);
    out["first_day"] = summary.firstSample ? Json(isoDate(*summary.firstSample)) : Json(nullptr);
    out["span_ms"] =
        summary.firstSample
            ? Json(*summary.lastSample - *summary.firstSample + summary.header->msPerSample)
            : Json(0);
    out["samples_per_channel"] = summary.samplesPerChannel;
    out["file_size"] = summary.fileSize;
    out["trailing_bytes"] = summary.trailingBytes;
    Json checks = Json::array();
    for (const HeaderCheck& c : summary.headerChecks) {
        checks.push_back({{"field", c.field}, {"header", c.header}, {"data", c.data}});
    }
    out["header_checks"] = checks;
    out["gaps"] = seamsJson(summary.gaps, "missing_samples");
    out["overlaps"] = seamsJson(summary.overlaps, "overlapping_samples");
    out["damage"] = damageJson(summary.damage);
    Json dates = Json::array();
    for (const DateDisagreement& d : summary.dateDisagreements) {
        dates.push_back({{"block", d.block},
                         {"block_date", isoTime(std::int64_t{d.blockDate} * 1000)},
                         {"full_time", isoTime(d.fullTime)}});
    }
    out["date_disagreements"] = dates;
    Json midnights = Json::array();
    for (const MidnightCrossing& m : summary.midnights) {
        midnights.push_back({{"block", m.block}, {"at", isoTime(m.midnight)}});
    }
    out["midnights"] = midnights;
    Json alarms = Json::array();
    for (const AlarmRun& a : summary.alarms) {
        Json run = runJson(a);
        run["channel"] = a.channel;
        alarms.push_back(run);
    }
    out["alarms"] = alarms;
    Json status = Json::array();
    for (const StatusRun& s : summary.statusRuns) {
        Json run = runJson(s);
        run["state"] = stateName(s.state);
        status.push_back(run);
    }
    out["status_runs"] = status;
    out["channels"] = channelsJson(summary);
    if (options.blocks) {
        out["block_list"] = blockListJson(summary);
    }
}

}  // namespace

Json jsonRecording(const Summary& summary, int status, const JsonReportOptions& options) {
    Json out;
    out["path"] = summary.path;
    out["status"] = status;
    out["readable"] = summary.readable() && summary.readFailure.ok();
    const rec2txt::Status failure = !summary.openFailure.ok() ? summary.openFailure
                                    : !summary.headerProblems.empty()
                                        ? rec2txt::failed(summary.headerProblems.front())
                                        : summary.readFailure;
    out["error"] = failure.ok() ? Json(nullptr) : errorJson(failure);
    out["header"] = summary.header ? headerJson(summary) : Json(nullptr);
    if (summary.readable()) {
        addData(out, summary, options);
    }
    return out;
}

Json jsonDocument(std::vector<Json> recordings) {
    Json out;
    out["format_version"] = kJsonFormatVersion;
    out["recordings"] = Json(std::move(recordings));
    return out;
}

}  // namespace rectool
