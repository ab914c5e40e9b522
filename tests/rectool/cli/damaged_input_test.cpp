// Whatever bytes a recording holds, every subcommand ends with one of its
// statuses, never a signal, and leaves the recording as it was. Run under
// the sanitizers, this also holds them to defined behaviour.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"

namespace {

// A recording with gaps, alarms and an overlap, then bytes changed at
// places a seed picks: in info blocks, flags and payloads alike.
std::vector<std::uint8_t> damagedRecording(std::uint32_t seed) {
    BlockFields alarm;
    alarm.alarms[0] = 1;
    Series series;
    series.block(30).block(30, alarm).shift(700).block(30).shift(-400).block(30).block(30);
    std::vector<std::uint8_t> bytes = series.writer().contents();
    std::uint32_t state = seed * 2654435761U + 1;
    const std::size_t changes = 1 + seed % 12;
    for (std::size_t i = 0; i < changes; ++i) {
        state = state * 1664525U + 1013904223U;
        const std::size_t at = 32036 + state % (bytes.size() - 32036);
        bytes[at] = static_cast<std::uint8_t>(state >> 24);
    }
    if (seed % 5 == 0) {
        bytes.resize(bytes.size() - seed % 97);  // cut as well
    }
    return bytes;
}

class DamagedInput : public testing::TestWithParam<std::uint32_t> {};

TEST_P(DamagedInput, EndsWithAStatusAndHarmsNothing) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = damagedRecording(GetParam());
    writeFile(dir.file("a.rec"), bytes);
    const std::vector<std::vector<std::string>> runs{
        {"info", "--blocks", "a.rec"},
        {"info", "--json", "--threads", "3", "a.rec"},
        {"view", "a.rec", "-o", "page.html"},
        {"export", "--salvage", "--threads", "2", "-o", "out.csv", "a.rec"},
        {"export", "--gaps", "split", "--time", "seconds", "-o", "split.tsv", "a.rec"},
        {"export", "--format", "txt", "--output-pattern", "c{channel}.txt", "--start", "10:00:01",
         "a.rec"},
    };
    for (const std::vector<std::string>& args : runs) {
        const RunResult result = runRectool(args, dir.path());
        EXPECT_TRUE(result.status == 0 || result.status == 1 || result.status == 2)
            << testing::PrintToString(args) << " ended with " << result.status << "\n"
            << result.err;
    }
    EXPECT_EQ(readFile(dir.file("a.rec")), bytes);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DamagedInput, testing::Range(1U, 41U));

}  // namespace
