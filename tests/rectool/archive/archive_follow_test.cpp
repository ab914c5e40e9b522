// rectool archive --follow: a recording that the recorder appends to, a
// block written in two pieces, and recordings dropped into a folder are
// archived as they come; SIGTERM ends the run with the report and status
// 0; a cut block that does not grow for --settle seconds is damage, and
// status 2. The tests wait up to a minute for what they look for; they
// assert no time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rectool/support/archive_recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using namespace archive;

constexpr std::int64_t kTen = kDay1 + 10 * kHour;

// Waits up to a minute for ready(); whether it came.
template <typename Ready>
bool waitUntil(Ready&& ready) {
    for (int i = 0; i < 1200; ++i) {
        if (ready()) {
            return true;
        }
        usleep(50000);
    }
    return ready();
}

std::string text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

// Appends the bytes of `whole` past `from` to path, as a recorder writes.
void append(const std::string& path, const std::vector<std::uint8_t>& whole, std::size_t from,
            std::size_t to) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, whole.data() + from, to - from), static_cast<ssize_t>(to - from));
    close(fd);
}

std::vector<std::uint8_t> spanBytes(const TempDir& dir, std::int64_t from, std::int64_t to) {
    saveSpan(dir.file("whole.tmp"), from, to);
    std::vector<std::uint8_t> bytes = readFile(dir.file("whole.tmp"));
    fs::remove(dir.file("whole.tmp"));
    return bytes;
}

// Watched with inotify, and looked at every 0.2 s.
class ArchiveFollowing : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ArchiveFollowing, ArchivesAppendedBlocksAndDroppedRecordingsAndEndsAtSigterm) {
    TempDir dir;
    fs::create_directory(dir.file("rec"));
    const std::string growing = dir.file("rec/growing.rec");
    const std::vector<std::uint8_t> whole = spanBytes(dir, kTen, kTen + 4 * kMinute);
    const std::vector<std::uint8_t> twoBlocks = spanBytes(dir, kTen, kTen + 2 * kMinute);
    const std::vector<std::uint8_t> threeBlocks = spanBytes(dir, kTen, kTen + 3 * kMinute);
    writeFile(growing, twoBlocks);
    const std::string day = dir.file("A/" + dayFile(2, kDay1));
    std::vector<std::string> args = {"A", "--follow", "rec"};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    const int run = startArchive(dir.path(), args, dir.file("out.txt"), dir.file("err.txt"));
    EXPECT_TRUE(waitUntil([&] { return samplesIn(day) == 1200; }));
    // A block, then one in two pieces with a pause between them.
    append(growing, whole, twoBlocks.size(), threeBlocks.size());
    EXPECT_TRUE(waitUntil([&] { return samplesIn(day) == 1800; }));
    const std::size_t half = threeBlocks.size() + (whole.size() - threeBlocks.size()) / 2;
    append(growing, whole, threeBlocks.size(), half);
    usleep(300000);
    append(growing, whole, half, whole.size());
    EXPECT_TRUE(waitUntil([&] { return samplesIn(day) == 2400; }));
    // A new recording, its header written first.
    const std::vector<std::uint8_t> later = spanBytes(dir, kTen + 5 * kMinute, kTen + 7 * kMinute);
    writeFile(dir.file("rec/later.rec"),
              std::vector<std::uint8_t>(later.begin(), later.begin() + 20));
    append(dir.file("rec/later.rec"), later, 20, later.size());
    EXPECT_TRUE(waitUntil([&] { return samplesIn(day) == 3600; }));
    kill(run, SIGTERM);
    EXPECT_EQ(waitFor(run), 0);
    EXPECT_EQ(text(dir.file("err.txt")), "");
    const std::string out = text(dir.file("out.txt"));
    EXPECT_TRUE(
        out.ends_with("3 day files: 10800 samples added, 0 already present, 0 in conflict\n"))
        << out;
    EXPECT_EQ(readDayFile(day), [] {
        Samples expected = expectedSamples(2, kTen, kTen + 4 * kMinute);
        expected.merge(expectedSamples(2, kTen + 5 * kMinute, kTen + 7 * kMinute));
        return expected;
    }());
}

INSTANTIATE_TEST_SUITE_P(Watch, ArchiveFollowing,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--poll", "0.2"}));

TEST(ArchiveFollow, TakesACutBlockThatDoesNotGrowForDamageAndEndsWithStatus2AtSigint) {
    TempDir dir;
    const std::vector<std::uint8_t> whole = spanBytes(dir, kTen, kTen + 3 * kMinute);
    const std::vector<std::uint8_t> twoBlocks = spanBytes(dir, kTen, kTen + 2 * kMinute);
    writeFile(
        dir.file("cut.rec"),
        std::vector<std::uint8_t>(
            whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(twoBlocks.size() + 100)));
    const int run = startArchive(dir.path(), {"A", "--follow", "--settle", "1", "cut.rec"},
                                 dir.file("out.txt"), dir.file("err.txt"));
    const std::string message =
        "rectool: cut.rec: its last block is cut and the file has not grown for 1 s; following "
        "this recording stops here\n";
    EXPECT_TRUE(waitUntil([&] { return text(dir.file("err.txt")) == message; }))
        << text(dir.file("err.txt"));
    kill(run, SIGINT);
    EXPECT_EQ(waitFor(run), 2);
    EXPECT_EQ(samplesIn(dir.file("A/" + dayFile(1, kDay1))), 1200);
}

TEST(ArchiveFollow, RefusesStandardInputAndPollWithoutFollow) {
    TempDir dir;
    saveSpan(dir.file("ten.rec"), kTen, kTen + kMinute);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"archive", "--follow", "A", "-"},
          std::vector<std::string>{"archive", "--follow", "A", "@-"},
          std::vector<std::string>{"archive", "--poll", "1", "A", "ten.rec"}}) {
        const RunResult run = runRectool(args, dir.path());
        EXPECT_EQ(run.status, 1) << args[2];
        EXPECT_NE(run.err.find("rectool: "), std::string::npos);
        EXPECT_FALSE(fs::exists(dir.file("A")));
    }
}

}  // namespace
