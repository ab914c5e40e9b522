#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "rec2txt/header.h"
#include "rec2txt/timeline_reader.h"
#include "rectool/model/coverage.h"
#include "rectool/model/page_collector.h"
#include "rectool/model/record_log.h"
#include "rectool/model/summary.h"

// What the page of a timeline of several recordings gathers on the walk
// of its coverage: what the page draws of every channel over all of them,
// each recording's stretches of continuous samples, and the alarm and
// status runs with the recordings they lie in.

namespace rectool {

// The runs' block numbers carry their recordings, the index in the set in
// the bits above these.
inline constexpr unsigned kRecordingShift = 40;

[[nodiscard]] constexpr std::uint32_t recordingOf(std::uint64_t number) {
    return static_cast<std::uint32_t>(number >> kRecordingShift);
}
[[nodiscard]] constexpr std::uint64_t blockOf(std::uint64_t number) {
    return number & ((std::uint64_t{1} << kRecordingShift) - 1);
}

struct TimelineTracks {
    // Each recording's stretches of continuous samples in the order of the
    // walk, as stretches of that recording alone.
    RecordLog<Stretch> pieces;
    std::array<RecordLog<AlarmRun>, 8> alarms;  // one log a channel
    RecordLog<StatusRun> statusRuns;
};

class TimelineCollector final : public SampleListener {
  public:
    TimelineCollector(const rec2txt::FileHeader& header, PageRequest request);

    [[nodiscard]] std::size_t madeCapacity() const override { return page_.madeCapacity(); }
    [[nodiscard]] std::size_t work(const BlockPart& part, std::span<const std::int16_t> samples,
                                   std::span<char> out) const override {
        return page_.work(part, samples, out);
    }
    void onBlock(const TimelineBlock& block, const BlockPart& part,
                 std::span<const char> made) override;
    void beginRecording(std::size_t index) override { file_ = static_cast<std::uint32_t>(index); }

    // Ends the stretch and the runs still open.
    void finish();

    [[nodiscard]] const PageCollector& page() const { return page_; }
    [[nodiscard]] const TimelineTracks& tracks() const { return tracks_; }
    // The recording walked last.
    [[nodiscard]] std::size_t recording() const { return file_; }

    // Where the run tracker hands on the runs that ended.
    void onStatus(const StatusRun& run) { tracks_.statusRuns.append(run); }
    void onAlarm(const AlarmRun& run) {
        tracks_.alarms[static_cast<std::size_t>(run.channel - 1)].append(run);
    }

  private:
    void placeInPiece(const TimelineBlock& block);

    PageCollector page_;
    std::int32_t msPerSample_;
    rec2txt::RunTracker runs_;
    TimelineTracks tracks_;
    std::uint32_t file_ = 0;
    std::optional<Stretch> open_;
};

}  // namespace rectool
