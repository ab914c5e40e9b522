#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "rec2txt/timeline.h"

// One channel's samples on a time line, as a day file is merged: no two of
// them lie within half a sample interval of each other. A run of samples
// laid over the set meets, sample by sample, the set's sample at its time
// (within half an interval) or takes the place that is free; so the first
// sample at a time stays, and the later ones are only compared with it.

namespace rectool {

// Where a set's samples came from.
enum class SampleSource : std::uint8_t { archived, added };

// Sample i lies at startMs + i * msPerSample.
struct SampleRun {
    rec2txt::UnixMs startMs = 0;
    std::vector<std::int32_t> values;
    SampleSource source = SampleSource::archived;
};

// What a sample laid over the set met there.
struct SampleMeeting {
    rec2txt::UnixMs t = 0;        // the sample's instant
    std::int32_t value = 0;       // its value
    std::int32_t* met = nullptr;  // the set's sample there; nullptr: none, the sample was taken
    SampleSource metSource = SampleSource::archived;
};

class SampleSet {
  public:
    explicit SampleSet(std::int32_t msPerSample) : msPerSample_(msPerSample) {}

    // Lays the run over the set; meet(const SampleMeeting&) sees each of
    // its samples in time order, before the set takes the free ones.
    template <typename Meet>
    void overlay(rec2txt::UnixMs startMs, std::span<const std::int32_t> values, SampleSource source,
                 Meet&& meet);

    // The runs in time order.
    [[nodiscard]] const std::map<rec2txt::UnixMs, SampleRun>& runs() const { return runs_; }
    [[nodiscard]] std::int32_t msPerSample() const { return msPerSample_; }

  private:
    // Whether two instants lie within half an interval.
    [[nodiscard]] bool near(rec2txt::UnixMs a, rec2txt::UnixMs b) const {
        const rec2txt::UnixMs d = a > b ? a - b : b - a;
        return 2 * d <= msPerSample_;
    }
    [[nodiscard]] rec2txt::UnixMs lastOf(const SampleRun& run) const {
        return run.startMs + static_cast<std::int64_t>(run.values.size() - 1) * msPerSample_;
    }
    void take(rec2txt::UnixMs startMs, std::span<const std::int32_t> values, SampleSource source);

    std::int32_t msPerSample_;
    std::map<rec2txt::UnixMs, SampleRun> runs_;
};

template <typename Meet>
void SampleSet::overlay(rec2txt::UnixMs startMs, std::span<const std::int32_t> values,
                        SampleSource source, Meet&& meet) {
    if (values.empty()) {
        return;
    }
    const std::int64_t ms = msPerSample_;
    const rec2txt::UnixMs last = startMs + static_cast<std::int64_t>(values.size() - 1) * ms;
    // The set's runs that may hold a sample near one of the run's.
    auto first = runs_.upper_bound(startMs - ms);
    if (first != runs_.begin()) {
        auto before = std::prev(first);
        if (2 * (startMs - lastOf(before->second)) <= ms) {
            first = before;
        }
    }
    if (first == runs_.end() || 2 * (first->second.startMs - last) > ms) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            meet(SampleMeeting{startMs + static_cast<std::int64_t>(i) * ms, values[i]});
        }
        take(startMs, values, source);
        return;
    }
    struct Free {
        std::size_t from;
        std::size_t count;
    };
    std::vector<Free> free;
    auto at = first;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const rec2txt::UnixMs t = startMs + static_cast<std::int64_t>(i) * ms;
        while (at != runs_.end() && 2 * (t - lastOf(at->second)) > ms) {
            ++at;
        }
        SampleMeeting meeting{t, values[i]};
        for (auto look = at; look != runs_.end() && 2 * (look->second.startMs - t) <= ms; ++look) {
            SampleRun& run = look->second;
            const std::int64_t offset = t - run.startMs;
            std::int64_t index = offset >= 0 ? (offset + ms / 2) / ms : 0;
            index = std::min<std::int64_t>(index, static_cast<std::int64_t>(run.values.size()) - 1);
            if (near(run.startMs + index * ms, t)) {
                meeting.met = &run.values[static_cast<std::size_t>(index)];
                meeting.metSource = run.source;
                break;
            }
        }
        meet(meeting);
        if (meeting.met == nullptr) {
            if (!free.empty() && free.back().from + free.back().count == i) {
                ++free.back().count;
            } else {
                free.push_back({i, 1});
            }
        }
    }
    for (const Free& piece : free) {
        take(startMs + static_cast<std::int64_t>(piece.from) * ms,
             values.subspan(piece.from, piece.count), source);
    }
}

}  // namespace rectool
