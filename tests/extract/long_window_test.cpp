// A window of more samples than the header line's ten digits can count must
// be refused before the sample text file is created, not wrapped to a small
// count above billions of lines.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

TEST(LongWindow, OfMoreThanTwoToThe32SamplesIsRefusedAfterTheCountingPass) {
    TempDir dir;
    HeaderFields header;
    header.sampleRate = 200;
    header.samplesPerSecond = 200;
    header.numChannels = 1;
    RecordingWriter writer(header);
    // 357914 blocks of 12000 one-byte samples: 4294968000 samples, 705 more
    // than fit. Only the info blocks are written; the zero flag arrays and
    // payloads are holes of the sparse file.
    constexpr std::int64_t kBlocks = 357914;
    constexpr std::int64_t kBlockSize = 24 + 1501 + 12000;
    const std::string path = dir.file("months.rec");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::vector<std::uint8_t> head = writer.headerBytes();
    std::fwrite(head.data(), 1, head.size(), file);
    for (std::int64_t block = 0; block < kBlocks; ++block) {
        RawBlock raw;
        raw.blockTick = static_cast<std::uint32_t>(block * 60000);  // wraps after 49 days
        const std::vector<std::uint8_t> info = infoBlockBytes(raw, kBlockSize);
        ASSERT_EQ(fseeko(file, 32036 + block * kBlockSize, SEEK_SET), 0);
        std::fwrite(info.data(), 1, info.size(), file);
    }
    ASSERT_EQ(ftruncate(fileno(file), 32036 + kBlocks * kBlockSize), 0);
    ASSERT_EQ(std::fclose(file), 0);

    const RunResult result = runRec2txt({"-c", "1", "months.rec", "out.txt"}, dir.path());
    const std::string ending =
        "User Selections\n   Channel: 1\n\n"
        "ERROR -- 4294968000 samples selected, more than the 4294967295 a sample text file can "
        "count\n";
    ASSERT_GE(result.out.size(), ending.size());
    EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
}

}  // namespace
