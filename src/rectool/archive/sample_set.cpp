/*
 * Copies 32-bit values into a run keyed by its start; a run already there is kept.
 */
#include "rectool/archive/sample_set.h"

namespace rectool {

void SampleSet::take(rec2txt::UnixMs startMs, std::span<const std::int32_t> values,
                     SampleSource source) {
    SampleRun run{startMs, std::vector<std::int32_t>(values.begin(), values.end()), source};
    runs_.emplace(startMs, std::move(run));
}

}  // namespace rectool
