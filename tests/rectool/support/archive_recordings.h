#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/dir_snapshot.h"
#include "support/run_binary.h"

// Recordings for the archive's tests, and its day files read back: 3
// channels at 10 samples per second in blocks of one minute, whose values
// follow from the instant and the channel alone, so that recordings of
// overlapping hours agree where they overlap.

namespace archive {

inline constexpr std::int64_t kMinute = 60000;
inline constexpr std::int64_t kHour = 3600000;
// 2025-12-01T00:00:00Z and the next midnight, in ms.
inline constexpr std::int64_t kDay1 = 1764547200000;
inline constexpr std::int64_t kDay2 = kDay1 + 86400000;
inline constexpr std::int32_t kMsPerSample = 100;
inline constexpr std::int32_t kChannels = 3;

using Values = std::int16_t (*)(std::int64_t t, std::int32_t channel);

[[nodiscard]] std::int16_t valueAt(std::int64_t t, std::int32_t channel);

// One block a minute, or less at the end, from startMs up to endMs.
void saveSpan(const std::string& path, std::int64_t startMs, std::int64_t endMs,
              Values values = valueAt);

// The day file paths of the default layout and codes, for channel 1 to 3
// and the day that holds t: 2025/XX/STA/BH1.D/XX.STA..BH1.D.2025.335.
[[nodiscard]] std::string dayFile(std::int32_t channel, std::int64_t t);

// What a day file holds, as the field's mseed2sac reads it: every sample
// by its instant, of every trace in it.
using Samples = std::map<std::int64_t, std::int32_t>;
[[nodiscard]] Samples readDayFile(const std::string& path);

// The samples a recording of valueAt gives a channel from startMs to endMs.
[[nodiscard]] Samples expectedSamples(std::int32_t channel, std::int64_t startMs,
                                      std::int64_t endMs, Values values = valueAt);

// The first and last instants each record of a miniSEED file holds.
struct RecordSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;
};
[[nodiscard]] std::vector<RecordSpan> recordSpans(const std::string& path);

// rectool archive with args, in dir.
[[nodiscard]] RunResult archiveRun(const std::string& dir, const std::vector<std::string>& args);

// rectool archive with args started in dir, its standard output and error
// going to the files out and err; returns its process id.
[[nodiscard]] int startArchive(const std::string& dir, const std::vector<std::string>& args,
                               const std::string& out, const std::string& err = "/dev/null");
// Its exit status, or 128 + the signal that ended it.
[[nodiscard]] int waitFor(int pid);

// The samples of a miniSEED file by its records' headers; 0 when there is none.
[[nodiscard]] std::int64_t samplesIn(const std::string& path);

// The archive's files without the locks and temporary files beside them.
[[nodiscard]] DirSnapshot dayFiles(const std::string& root);

}  // namespace archive
