// A run killed before it finished leaves no sample text file that looks
// complete: the header line, whose count vouches for the samples, goes into
// a regular file only once they are all written, and the tail of an earlier,
// longer file is cut before it. strace kills the run at the cut.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(KilledRun, LeavesABlankHeaderLineOverTheSamplesAndTheOldTail) {
    if (std::string(REC2TXT_STRACE).empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    RecordingWriter writer;  // 3 channels, 100 per second
    std::vector<std::int16_t> samples(3000);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        samples[k] = static_cast<std::int16_t>(k * 7 % 500);
    }
    writer.block(36000000, samples).block(36010000, samples);
    writer.save(dir.file("in.rec"));
    const RunResult plain = runRec2txt({"-c", "2", "-h", "day", "in.rec", "out.txt"}, dir.path());
    ASSERT_EQ(plain.status, 0) << plain.out;
    const std::string complete = text(readFile(dir.file("out.txt")));
    const std::string oldTail(5000, '7');
    std::vector<std::uint8_t> longer = readFile(dir.file("out.txt"));
    longer.insert(longer.end(), oldTail.begin(), oldTail.end());
    writeFile(dir.file("out.txt"), longer);

    const RunResult killed =
        runProgram({REC2TXT_STRACE, "-f", "-o", "/dev/null", "-e", "trace=ftruncate", "-e",
                    "inject=ftruncate:signal=SIGKILL:when=1", rec2txtBinary(), "-c", "2", "-h",
                    "day", "in.rec", "out.txt"},
                   dir.path(), {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_NE(killed.status, 0);

    const std::string left = text(readFile(dir.file("out.txt")));
    const std::size_t heading = std::string("day\r\n").size();
    const std::size_t headerLine = 62;
    ASSERT_EQ(left.size(), complete.size() + oldTail.size());
    EXPECT_EQ(left.substr(heading, headerLine), std::string(headerLine - 2, ' ') + "\r\n");
    EXPECT_EQ(left.substr(0, heading), complete.substr(0, heading));
    EXPECT_EQ(left.substr(heading + headerLine, complete.size() - heading - headerLine),
              complete.substr(heading + headerLine));
    EXPECT_EQ(left.substr(complete.size()), oldTail);
}

}  // namespace
