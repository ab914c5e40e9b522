#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rectool/model/channel_rows.h"
#include "rectool/model/record_log.h"
#include "rectool/model/summary.h"

// The runs of samples at full scale (32767, or -32768) of some channels,
// on their exact sample times: workers find them in each block, the walk's
// thread joins a run that goes on into the next block.

namespace rectool {

struct FullScaleRun {
    UnixMs start = 0;  // its first sample
    UnixMs end = 0;    // one interval after its last
    // Samples at full scale in it: fewer than it spans only where a block
    // held so many runs that its last ones were taken as one.
    std::uint64_t samples = 0;
    bool high = true;  // at 32767; else at -32768
};

template <>
struct RecordFields<FullScaleRun> {
    static constexpr std::size_t kCount = 4;
    static std::array<std::int64_t, kCount> toFields(const FullScaleRun& r) {
        return {r.start, r.end, static_cast<std::int64_t>(r.samples), r.high ? 1 : 0};
    }
    static FullScaleRun fromFields(const std::array<std::int64_t, kCount>& f) {
        return {f[0], f[1], static_cast<std::uint64_t>(f[2]), f[3] != 0};
    }
};

// The runs of one channel, of each end of the scale.
struct FullScaleRuns {
    RecordLog<FullScaleRun> high;
    RecordLog<FullScaleRun> low;
};

class FullScaleCollector {
  public:
    // Of the channels given (counted from 1).
    FullScaleCollector(std::vector<std::int32_t> channels, std::int32_t msPerSample);

    [[nodiscard]] std::size_t madeCapacity() const;
    // On a worker: the runs among a part's samples.
    [[nodiscard]] std::size_t work(const ChannelRows& rows, std::span<char> out) const;
    // In file order, what work() made of a part.
    void add(const BlockPart& part, std::span<const char> made);
    // Ends the runs still open.
    void finish();

    // Of the index-th channel given.
    [[nodiscard]] const FullScaleRuns& runs(std::size_t index) const { return runs_[index]; }

  private:
    void take(std::size_t index, const FullScaleRun& run);

    std::vector<std::int32_t> channels_;
    std::int32_t msPerSample_;
    std::vector<FullScaleRuns> runs_;
    std::vector<std::array<std::optional<FullScaleRun>, 2>> open_;  // [index][high, low]
};

}  // namespace rectool
