// `rectool view`: the page refers to nothing outside itself, holds one plot
// per channel with a mark per gap, and renders in a real browser.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "rectool/recordings.h"
#include "rectool/rectool_run.h"
#include "support/text_file.h"

namespace {

// Counts matches that do not overlap, by walking a regex iterator to its end. The pattern is
// ECMAScript syntax, so literal brackets, dots and question marks in the markup need escaping.
std::size_t count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// 2 channels, two gaps, a damaged block and an alarm.
void saveEventful(const TempDir& dir) {
    BlockFields alarm;
    alarm.alarms[1] = 1;
    Series().block().shift(3000).block().damaged().block(20, alarm).shift(1500).block().save(
        dir.file("a.rec"));
}

TEST(View, WritesASelfContainedPage) {
    TempDir dir;
    saveEventful(dir);
    const RunResult result = runRectool({"view", "a.rec", "-o", "page.html"}, dir.path());
    EXPECT_EQ(result.status, 2);  // the damaged block
    EXPECT_EQ(result.out, "");
    const std::string page = readText(dir.file("page.html"));
    EXPECT_EQ(count(page, R"(https?:|url\(|\bsrc=|\bhref=|@import|//[a-z])"), 0U);
    EXPECT_EQ(count(page, R"(<svg class="plot")"), 2U);
    // Three gaps (the damaged block leaves one too), on each plot.
    EXPECT_EQ(count(page, R"(<rect class="gap")"), 6U);
    EXPECT_EQ(count(page, R"(<rect class="damage")"), 2U);
    EXPECT_EQ(count(page, R"(<rect class="alarm")"), 1U);
    EXPECT_EQ(count(page, "<tr><td>"), 4U);  // the good blocks
}

TEST(View, KeepsTheColumnsFewOnALongRecording) {
    TempDir dir;
    // These 40000 samples a channel are far more than the plot has columns, so the strokes can
    // only stay within the limit if samples are reduced to columns.
    Series().blocks(400, 100).save(dir.file("a.rec"));
    ASSERT_EQ(runRectool({"view", "a.rec", "-o", "page.html"}, dir.path()).status, 0);
    const std::string page = readText(dir.file("page.html"));
    // A stroke is a move to a point followed by a vertical line. The count runs over the whole
    // page, which is why the upper limit is doubled for the two channels; the lower one catches a
    // plot that is nearly empty.
    const std::size_t strokes = count(page, "M[0-9.]+ [0-9.]+V");
    EXPECT_GT(strokes, 1000U);
    EXPECT_LE(strokes, 2U * 2000U);  // two channels
}

TEST(View, RefusesToWriteOverTheRecordingAndFailsOnAnUnreadableOne) {
    TempDir dir;
    saveEventful(dir);
    const std::vector<std::uint8_t> before = readFile(dir.file("a.rec"));
    const RunResult same = runRectool({"view", "a.rec", "-o", "./a.rec"}, dir.path());
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "rectool: ./a.rec: the output is the recording\n");
    EXPECT_EQ(readFile(dir.file("a.rec")), before);
    const RunResult missing = runRectool({"view", "none.rec", "-o", "page.html"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("page.html")));
}

RunResult runChromium(const TempDir& dir, const std::vector<std::string>& args) {
    // Headless, as root without the sandbox, and with no shared memory or
    // profile of the machine's.
    std::vector<std::string> all{
        "/usr/bin/timeout", "120",           RECTOOL_CHROMIUM,          "--headless",
        "--no-sandbox",     "--disable-gpu", "--disable-dev-shm-usage", "--hide-scrollbars"};
    all.push_back("--user-data-dir=" + dir.file("chromium-profile"));
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(all, dir.path());
}

TEST(ViewInBrowser, ShowsOnePlotPerChannelAndOneMarkPerGap) {
    if (std::string(RECTOOL_CHROMIUM).empty()) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    }
    TempDir dir;
    saveEventful(dir);
    ASSERT_EQ(runRectool({"view", "a.rec", "-o", "page.html"}, dir.path()).status, 2);
    writeText(dir.file("blank.html"), "<!DOCTYPE html><html><body></body></html>\n");
    const std::string url = "file://" + dir.file("page.html");

    // Its standard error is noisy: nothing is asserted on it.
    const RunResult dom = runChromium(dir, {"--dump-dom", url});
    ASSERT_EQ(dom.status, 0);
    EXPECT_EQ(count(dom.out, R"(<svg class="plot")"), 2U);
    for (const char* channel : {"1", "2"}) {
        const std::size_t from = dom.out.find(std::string("data-channel=\"") + channel + "\"");
        ASSERT_NE(from, std::string::npos);
        const std::string plot = dom.out.substr(from, dom.out.find("</svg>", from) - from);
        EXPECT_EQ(count(plot, R"(<rect class="gap")"), 3U) << "channel " << channel;
    }

    // A screenshot of the page holds far more than one of a blank page.
    for (const char* page : {"page", "blank"}) {
        const RunResult shot = runChromium(
            dir, {"--window-size=1200,900", std::string("--screenshot=") + page + ".png",
                  "file://" + dir.file(std::string(page) + ".html")});
        ASSERT_EQ(shot.status, 0) << page;
    }
    const auto pageBytes = std::filesystem::file_size(dir.file("page.png"));
    const auto blankBytes = std::filesystem::file_size(dir.file("blank.png"));
    EXPECT_GT(pageBytes, 10 * blankBytes) << pageBytes << " against " << blankBytes;
}

}  // namespace
