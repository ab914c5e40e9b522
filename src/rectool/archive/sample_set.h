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
    // its samples in time order, before the set takes the free ones, but
    // for those that meet a sample of their own value one after another,
    // which same(std::size_t count) counts.
    // Value is std::int16_t (new samples) or std::int32_t (archived ones).
    template <typename Value, typename Meet, typename Same>
    void overlay(rec2txt::UnixMs startMs, std::span<const Value> values, SampleSource source,
                 Meet&& meet, Same&& same);
    // The same with archived samples whose vector the set takes when none
    // of them meets one of its samples.
    template <typename Meet, typename Same>
    void overlay(rec2txt::UnixMs startMs, std::vector<std::int32_t>&& values, SampleSource source,
                 Meet&& meet, Same&& same);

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
    template <typename Value>
    void take(rec2txt::UnixMs startMs, std::span<const Value> values, SampleSource source) {
        runs_.emplace(
            startMs,
            SampleRun{startMs, std::vector<std::int32_t>(values.begin(), values.end()), source});
    }
    // Whether a run from startMs to last may meet one of the set's samples;
    // the first of the set's runs that may, or end().
    [[nodiscard]] std::map<rec2txt::UnixMs, SampleRun>::iterator firstNear(rec2txt::UnixMs startMs,
                                                                           rec2txt::UnixMs last);

    std::int32_t msPerSample_;
    std::map<rec2txt::UnixMs, SampleRun> runs_;
};

inline std::map<rec2txt::UnixMs, SampleRun>::iterator SampleSet::firstNear(rec2txt::UnixMs startMs,
                                                                           rec2txt::UnixMs last) {
    const std::int64_t ms = msPerSample_;
    auto first = runs_.upper_bound(startMs - ms);
    if (first != runs_.begin()) {
        auto before = std::prev(first);
        if (2 * (startMs - lastOf(before->second)) <= ms) {
            first = before;
        }
    }
    if (first != runs_.end() && 2 * (first->second.startMs - last) > ms) {
        return runs_.end();
    }
    return first;
}

template <typename Meet, typename Same>
void SampleSet::overlay(rec2txt::UnixMs startMs, std::vector<std::int32_t>&& values,
                        SampleSource source, Meet&& meet, Same&& same) {
    if (values.empty()) {
        return;
    }
    const rec2txt::UnixMs last =
        startMs + static_cast<std::int64_t>(values.size() - 1) * msPerSample_;
    if (firstNear(startMs, last) != runs_.end()) {
        overlay(startMs, std::span<const std::int32_t>(values), source, meet, same);
        return;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        meet(SampleMeeting{startMs + static_cast<std::int64_t>(i) * msPerSample_, values[i]});
    }
    runs_.emplace(startMs, SampleRun{startMs, std::move(values), source});
}

template <typename Value, typename Meet, typename Same>
void SampleSet::overlay(rec2txt::UnixMs startMs, std::span<const Value> values, SampleSource source,
                        Meet&& meet, Same&& same) {
    if (values.empty()) {
        return;
    }
    const std::int64_t ms = msPerSample_;
    const rec2txt::UnixMs last = startMs + static_cast<std::int64_t>(values.size() - 1) * ms;
    // The set's runs that may hold a sample near one of the run's.
    const auto first = firstNear(startMs, last);
    if (first == runs_.end()) {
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
    // The run and index the last sample met: the next one most often meets
    // the next index of the same run.
    SampleRun* lastRun = nullptr;
    std::int64_t lastIndex = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const rec2txt::UnixMs t = startMs + static_cast<std::int64_t>(i) * ms;
        SampleMeeting meeting{t, values[i]};
        if (lastRun != nullptr &&
            lastIndex + 1 < static_cast<std::int64_t>(lastRun->values.size()) &&
            near(lastRun->startMs + (lastIndex + 1) * ms, t)) {
            // The samples after it meet the run's next ones, one to one,
            // until either ends.
            const auto from = static_cast<std::size_t>(lastIndex + 1);
            const std::size_t count = std::min(values.size() - i, lastRun->values.size() - from);
            std::int32_t* met = lastRun->values.data() + from;
            std::size_t equal = 0;
            for (std::size_t k = 0; k < count; ++k) {
                if (values[i + k] == met[k]) {
                    ++equal;
                    continue;
                }
                if (equal > 0) {
                    same(equal);
                    equal = 0;
                }
                meet(SampleMeeting{t + static_cast<std::int64_t>(k) * ms, values[i + k], met + k,
                                   lastRun->source});
            }
            if (equal > 0) {
                same(equal);
            }
            lastIndex += static_cast<std::int64_t>(count);
            i += count - 1;
            continue;
        }
        lastRun = nullptr;
        while (at != runs_.end() && 2 * (t - lastOf(at->second)) > ms) {
            ++at;
        }
        for (auto look = at; look != runs_.end() && 2 * (look->second.startMs - t) <= ms; ++look) {
            SampleRun& run = look->second;
            const std::int64_t offset = t - run.startMs;
            std::int64_t index = offset >= 0 ? (offset + ms / 2) / ms : 0;
            index = std::min<std::int64_t>(index, static_cast<std::int64_t>(run.values.size()) - 1);
            if (near(run.startMs + index * ms, t)) {
                meeting.met = &run.values[static_cast<std::size_t>(index)];
                meeting.metSource = run.source;
                lastRun = &run;
                lastIndex = index;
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
