/*
 * Finds the samples at 32767 or -32768 of the given channels and keeps them as runs with start and
 * end times. work() reduces one block to runs of row numbers, packed for each channel as a count
 * and then its RowRun records. add() unpacks these in the same channel order, turns rows into
 * times and hands each run to take(), which joins runs that touch across blocks. The latest run of
 * each end stays in open_ until a later one or finish() moves it to the log, so runs() is complete
 * only after finish().
 */
#include "rectool/model/full_scale_runs.h"

#include <algorithm>
#include <cstring>

namespace rectool {

namespace {

// Runs of each end of the scale a block's channel gives at most; the last
// of them takes in every later one.
constexpr std::size_t kRunsPerEnd = 128;

// A run as work() makes it: rows of its block.
struct RowRun {
    // Rows 5, 6 and 7 at 32767 become first 5, end 8, samples 3, high 1.
    std::uint16_t first = 0;
    std::uint16_t end = 0;  // exclusive
    std::uint16_t samples = 0;
    std::uint16_t high = 0;
};

}  // namespace

FullScaleCollector::FullScaleCollector(std::vector<std::int32_t> channels, std::int32_t msPerSample)
    : channels_(std::move(channels)),
      msPerSample_(std::max(msPerSample, 1)),
      runs_(channels_.size()),
      open_(channels_.size()) {}

std::size_t FullScaleCollector::madeCapacity() const {
    // The worst case for a channel is a 2-byte count and 128 runs of 8 bytes for each end, 2050
    // bytes.
    return channels_.size() * (sizeof(std::uint16_t) + 2 * kRunsPerEnd * sizeof(RowRun));
}

std::size_t FullScaleCollector::work(const ChannelRows& rows, std::span<char> out) const {
    // The copies below don't check for room, so too small an output is refused before anything is
    // written.
    if (out.size() < madeCapacity() || rows.channels != channels_.size()) {
        return 0;
    }
    char* at = out.data();
    std::vector<RowRun> found;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const std::span<const std::int16_t> values = rows.of(i);
        found.clear();
        std::array<std::size_t, 2> ofEnd{};  // runs of the high end, of the low end
        std::array<std::optional<std::size_t>, 2> last;
        // Most blocks hold none: a pass that finds none is all their cost.
        const auto atEnd = [](std::int16_t v) { return v == INT16_MAX || v == INT16_MIN; };
        for (auto it = std::find_if(values.begin(), values.end(), atEnd); it != values.end();
             it = std::find_if(it + 1, values.end(), atEnd)) {
            const std::size_t end = *it == INT16_MAX ? 0 : 1;
            const auto row = static_cast<std::uint16_t>(it - values.begin());
            // A sample extends the last run of its own end when it is the next row, or when that
            // end already has 128 runs. In the second case the run's end jumps over the rows
            // between while samples grows by one, so samples can be less than the span.
            if (last[end] && (found[*last[end]].end == row || ofEnd[end] == kRunsPerEnd)) {
                RowRun& run = found[*last[end]];
                run.end = static_cast<std::uint16_t>(row + 1);
                ++run.samples;
                continue;
            }
            found.push_back({row, static_cast<std::uint16_t>(row + 1), 1,
                             static_cast<std::uint16_t>(end == 0 ? 1 : 0)});
            last[end] = found.size() - 1;
            ++ofEnd[end];
        }
        const auto count = static_cast<std::uint16_t>(found.size());
        std::memcpy(at, &count, sizeof count);
        at += sizeof count;
        if (!found.empty()) {
            std::memcpy(at, found.data(), found.size() * sizeof(RowRun));
            at += found.size() * sizeof(RowRun);
        }
    }
    return static_cast<std::size_t>(at - out.data());
}

void FullScaleCollector::take(std::size_t index, const FullScaleRun& run) {
    // Each end has its own open run, so a low run never closes a high one. At 5 ms per sample,
    // 1990 to 2000 followed by 2000 to 2010 becomes one run from 1990 to 2010 with 4 samples.
    std::optional<FullScaleRun>& open = open_[index][run.high ? 0 : 1];
    if (open && open->end == run.start) {
        open->end = run.end;
        open->samples += run.samples;
        return;
    }
    if (open) {
        (open->high ? runs_[index].high : runs_[index].low).append(*open);
    }
    open = run;
}

void FullScaleCollector::add(const BlockPart& part, std::span<const char> made) {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        std::uint16_t count = 0;
        if (made.size() < sizeof count) {
            return;
        }
        std::memcpy(&count, made.data(), sizeof count);
        made = made.subspan(sizeof count);
        if (made.size() < count * sizeof(RowRun)) {
            return;
        }
        if (count == 0) {
            continue;
        }
        std::vector<RowRun> found(count);
        std::memcpy(found.data(), made.data(), count * sizeof(RowRun));
        made = made.subspan(count * sizeof(RowRun));
        // Each end's runs in order of their first rows.
        std::stable_sort(found.begin(), found.end(),
                         [](const RowRun& a, const RowRun& b) { return a.high > b.high; });
        for (const RowRun& r : found) {
            // Rows become times from the part's start: at 5 ms, rows 198 to 200 of a part starting
            // at 1000 give 1990 to 2000.
            take(i, {part.start + std::int64_t{r.first} * msPerSample_,
                     part.start + std::int64_t{r.end} * msPerSample_, r.samples, r.high != 0});
        }
    }
}

void FullScaleCollector::finish() {
    for (std::size_t i = 0; i < open_.size(); ++i) {
        for (std::optional<FullScaleRun>& open : open_[i]) {
            if (open) {
                (open->high ? runs_[i].high : runs_[i].low).append(*open);
                // Emptying the slot keeps a second finish() from logging the same run again.
                open.reset();
            }
        }
    }
}

}  // namespace rectool
