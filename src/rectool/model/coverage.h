#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rec2txt/timeline_reader.h"
#include "rectool/model/channel_figures.h"
#include "rectool/model/record_log.h"
#include "rectool/model/summary.h"
#include "rectool/timeline/recording_set.h"

// What `info --merge` finds in the recordings of one timeline: the
// continuous stretches over all of them, the gaps and overlaps between
// the stretches, the damage in each recording, and totals for the whole
// span. The stretches break where the timeline reader sees a gap, an
// overlap or damage, within a recording or between two.

namespace rectool {

using rec2txt::Damage;
using rec2txt::UnixMs;

// A gap or an overlap, with the recordings on either side.
struct CoverageSeam {
    rec2txt::SeamRecord seam{};
    std::uint32_t afterFile = 0;  // index in the set's members
    std::uint32_t beforeFile = 0;
};

struct Stretch {
    UnixMs start = 0;
    UnixMs end = 0;             // one sample interval after its last sample
    std::uint64_t samples = 0;  // of one channel
    std::uint32_t firstFile = 0;
    std::uint32_t lastFile = 0;
};

struct FileTimeStep {
    TimeStep step{};
    std::uint32_t file = 0;
};

struct FileDamage {
    rec2txt::Damage damage{};
    std::uint32_t file = 0;
};

// One recording's part of the timeline.
struct CoveredRecording {
    std::string path;
    std::uint64_t blocks = 0;
    std::uint64_t samplesPerChannel = 0;
    std::optional<UnixMs> firstSample;
    std::optional<UnixMs> lastSample;
    std::uint64_t trailingBytes = 0;
    std::uint64_t damage = 0;
};

template <>
struct RecordFields<CoverageSeam> {
    static constexpr std::size_t kCount = 8;
    static std::array<std::int64_t, kCount> toFields(const CoverageSeam& s);
    static CoverageSeam fromFields(const std::array<std::int64_t, kCount>& f);
};

template <>
struct RecordFields<Stretch> {
    static constexpr std::size_t kCount = 5;
    static std::array<std::int64_t, kCount> toFields(const Stretch& s);
    static Stretch fromFields(const std::array<std::int64_t, kCount>& f);
};

template <>
struct RecordFields<FileTimeStep> {
    static constexpr std::size_t kCount = 3;
    static std::array<std::int64_t, kCount> toFields(const FileTimeStep& t) {
        return {static_cast<std::int64_t>(t.step.beforeBlock), t.step.stepMs, t.file};
    }
    static FileTimeStep fromFields(const std::array<std::int64_t, kCount>& f) {
        return {{static_cast<std::uint64_t>(f[0]), f[1]}, static_cast<std::uint32_t>(f[2])};
    }
};

template <>
struct RecordFields<FileDamage> {
    static constexpr std::size_t kCount = 14;
    static std::array<std::int64_t, kCount> toFields(const FileDamage& d);
    static FileDamage fromFields(const std::array<std::int64_t, kCount>& f);
};

struct Coverage {
    rec2txt::FileHeader header{};
    bool withSamples = true;
    std::vector<CoveredRecording> recordings;  // in timeline order
    RecordLog<Stretch> stretches;
    RecordLog<CoverageSeam> gaps;
    RecordLog<CoverageSeam> overlaps;
    RecordLog<FileTimeStep> timeSteps;
    std::int64_t largestTimeStepMs = 0;  // by its size, with its sign
    RecordLog<FileDamage> damage;
    std::vector<ChannelFigures> channels;
    std::size_t leftOut = 0;  // recordings reported and left out
    rec2txt::Status failure;  // the walk could not go on
    std::string failedPath;   // of the recording whose walk could not go on

    [[nodiscard]] std::optional<UnixMs> firstSample() const;
    [[nodiscard]] std::optional<UnixMs> lastSample() const;
    [[nodiscard]] std::uint64_t samplesPerChannel() const;
    [[nodiscard]] std::int64_t coveredMs() const;  // within the stretches
    // From the first sample to one interval after the last; 0 without samples.
    [[nodiscard]] std::int64_t spanMs() const;
    // The covered time in percent of the span; 0 without samples.
    [[nodiscard]] double coveredPercent() const;
    // 0 success; 2 data missing (damage, bytes after the data, recordings
    // left out); 1 a failure.
    [[nodiscard]] int status() const;
};

struct CoverageOptions {
    bool withSamples = true;  // the per-channel figures; else info blocks and flags only
    // The samples the figures and a listener take: those in the window.
    rec2txt::TimeWindow window;
    unsigned threads = 0;
    bool progress = false;
    const char* command = "info";  // for the progress line
};

// Walks the set once; a listener, if any, gets every block's samples on the way.
[[nodiscard]] Coverage coverageOf(RecordingSet& set, const CoverageOptions& options,
                                  SampleListener* listener = nullptr);

}  // namespace rectool
