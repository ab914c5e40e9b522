// The real binary under valgrind's memcheck: no invalid access, no use of
// uninitialised memory and no leak of any kind, on finished runs and on a
// run that a failing write ends early; and the decoders on every path.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

constexpr int kMemcheckError = 99;

// 3 channels at 100 per second: four one-minute blocks from 10:00:00 with a
// 5-second gap after the second, mixing one- and two-byte samples.
RecordingWriter minutesWithAGap() {
    RecordingWriter writer;
    std::uint32_t tick = 36000000;
    for (int block = 0; block < 4; ++block) {
        std::vector<std::int16_t> samples;
        for (int k = 0; k < 18000; ++k) {
            samples.push_back(static_cast<std::int16_t>((k * 37 + block) % 3000 - 1500));
        }
        writer.block(tick, samples);
        tick += block == 1 ? 65000 : 60000;
    }
    return writer;
}

RecordingWriter endingInABadBlock() {
    RecordingWriter writer = minutesWithAGap();
    RawBlock cut;
    cut.payload = {1, 2, 3};
    cut.blockSize = writer.flagLen() + 24 + 100;
    return writer.raw(cut);
}

struct MemcheckCase {
    std::string name;
    RecordingWriter (*recording)();
    std::vector<std::string> args;
    int status;
};

void PrintTo(const MemcheckCase& c, std::ostream* os) {
    *os << c.name;
}

class Memcheck : public testing::TestWithParam<MemcheckCase> {};

TEST_P(Memcheck, FindsNoErrorAndNoLeak) {
    TempDir dir;
    GetParam().recording().save(dir.file("in.rec"));
    std::vector<std::string> args{
        REC2TXT_VALGRIND,        "--error-exitcode=99",         "--leak-check=full",
        "--show-leak-kinds=all", "--errors-for-leak-kinds=all", rec2txtBinary()};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const RunResult result = runProgram(args, dir.path());
    EXPECT_NE(result.status, kMemcheckError) << result.err;
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    EXPECT_NE(result.err.find("All heap blocks were freed -- no leaks are possible"),
              std::string::npos)
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Memcheck,
    testing::Values(
        MemcheckCase{
            "WindowAcrossAGap",
            minutesWithAGap,
            {"-c", "2", "-s", "10:01:30", "-e", "10:02:30", "-h", "H", "in.rec", "out.txt"},
            0},
        MemcheckCase{"EndingInABadBlock", endingInABadBlock, {"-c", "3", "in.rec", "out.txt"}, 0},
        MemcheckCase{"EndedByAFullDisk", minutesWithAGap, {"-c", "1", "in.rec", "/dev/full"}, 1}),
    [](const testing::TestParamInfo<MemcheckCase>& param) { return param.param.name; });

// The decoders' table of every path against the portable one, under
// memcheck, whose processor has no AVX-512: the vector paths it has read
// nothing uninitialised and nothing outside their blocks.
TEST(MemcheckDecoders, FindEveryPathTheProcessorHasClean) {
    const RunResult result =
        runProgram({REC2TXT_VALGRIND, "--error-exitcode=99", REC2TXT_RECORDING_TESTS,
                    "--gtest_filter=Paths/DecodePaths.*"});
    EXPECT_NE(result.status, kMemcheckError) << result.err;
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ]"), std::string::npos) << result.out;
}

}  // namespace
