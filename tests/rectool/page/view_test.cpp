// `rectool view`: the page refers to nothing outside itself; its banner,
// summary, findings and block table tell the recording's state; its plots
// hold a mark per finding, round axes and dated midnights; it embeds the
// envelopes its zoom draws, and stays small.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "rectool/page/axes.h"
#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "rectool/support/view_recordings.h"
#include "support/text_file.h"

namespace {

std::size_t count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        out.push_back((*it)[1].str());
    }
    return out;
}

// The part of the page from the element that opens with `from` to `to`.
std::string between(const std::string& page, const std::string& from, const std::string& to) {
    const std::size_t at = page.find(from);
    if (at == std::string::npos) {
        return {};
    }
    return page.substr(at, page.find(to, at) - at);
}

std::string plotOf(const std::string& page, int channel) {
    return between(page, "<svg class=\"plot\" data-channel=\"" + std::to_string(channel) + "\"",
                   "</svg>");
}

std::string figureOf(const std::string& page, int channel) {
    return between(page, "<figure class=\"channel\" id=\"channel-" + std::to_string(channel) + "\"",
                   "</figure>");
}

std::string viewPage(const TempDir& dir, void (*save)(const std::string&), int status) {
    save(dir.file("a.rec"));
    const RunResult result = runRectool({"view", "a.rec", "-o", "page.html"}, dir.path());
    EXPECT_EQ(result.status, status) << result.err;
    EXPECT_EQ(result.out, "");
    return readText(dir.file("page.html"));
}

// 2 channels, two gaps, a damaged block and an alarm.
void saveEventful(const std::string& path) {
    BlockFields alarm;
    alarm.alarms[1] = 1;
    Series().block().shift(3000).block().damaged().block(20, alarm).shift(1500).block().save(path);
}

TEST(View, WritesASelfContainedPage) {
    TempDir dir;
    const std::string page = viewPage(dir, saveEventful, 2);  // 2: the damaged block
    // Links only within the page, and each to an element that is there.
    EXPECT_EQ(count(page, R"(https?:|url\(|\bsrc=|\bhref="(?!#)|@import|//[a-z])"), 0U);
    for (const std::string& target : matches(page, R"(href="#([^"]+)\")")) {
        EXPECT_EQ(count(page, "id=\"" + target + "\""), 1U) << target;
    }
    EXPECT_EQ(count(page, R"(<svg class="plot")"), 2U);
    // Two gaps on each plot; the time of the damaged block is the damage's.
    EXPECT_EQ(count(page, R"(<rect class="gap")"), 4U);
    EXPECT_EQ(count(page, R"(<rect class="damage")"), 2U);
    EXPECT_EQ(count(page, R"(<rect class="alarm")"), 1U);
    EXPECT_EQ(count(page, "<tr><td>"), 4U);  // the good blocks
    EXPECT_EQ(count(page, "<tr class=\"damaged\"><td>3</td>"), 1U);
}

TEST(View, KeepsTheColumnsFewOnALongRecording) {
    TempDir dir;
    Series().blocks(400, 100).save(dir.file("a.rec"));
    ASSERT_EQ(runRectool({"view", "a.rec", "-o", "page.html"}, dir.path()).status, 0);
    const std::string page = readText(dir.file("page.html"));
    const std::size_t strokes = count(page, "M[0-9.]+ [0-9.]+V");
    EXPECT_GT(strokes, 1000U);
    EXPECT_LE(strokes, 2U * 2000U);  // two channels
}

TEST(View, RefusesToWriteOverTheRecordingAndFailsOnAnUnreadableOne) {
    TempDir dir;
    saveEventful(dir.file("a.rec"));
    const std::vector<std::uint8_t> before = readFile(dir.file("a.rec"));
    const RunResult same = runRectool({"view", "a.rec", "-o", "./a.rec"}, dir.path());
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "rectool: ./a.rec: the output is the recording\n");
    EXPECT_EQ(readFile(dir.file("a.rec")), before);
    const RunResult missing = runRectool({"view", "none.rec", "-o", "page.html"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("page.html")));
}

TEST(View, TheBannerSaysCleanFindingsOrDamaged) {
    struct Case {
        void (*save)(const std::string&);
        int status;
        const char* banner;
    };
    const Case cases[] = {
        {[](const std::string& p) { Series().blocks(3, 20).save(p); }, 0,
         R"(<p class="banner clean" id="status"><strong>Clean</strong>: no gaps, overlaps, damage, alarms or samples at full scale.</p>)"},
        {[](const std::string& p) { Series().save(p); }, 0,
         R"(<p class="banner findings" id="status"><strong>Findings</strong>: no samples.</p>)"},
        {[](const std::string& p) { Series().block().shift(2000).block().save(p); }, 0,
         R"(<p class="banner findings" id="status"><strong>Findings</strong>: 1 gap.</p>)"},
        {saveField, 2,
         R"(<p class="banner damaged" id="status"><strong>Damaged</strong>: 1 damaged block, 1 gap, 1 overlap, 1 alarm run, 60 samples at full scale, 1 run of a status bit.</p>)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string page = viewPage(dir, c.save, c.status);
        EXPECT_EQ(count(page, R"(<p class="banner)"), 1U);
        EXPECT_NE(page.find(c.banner), std::string::npos) << c.banner;
        // The banner heads the tables of the header and the data.
        EXPECT_LT(page.find("class=\"banner"), page.find("<caption>File header</caption>"));
        EXPECT_LT(page.find("<caption>File header</caption>"),
                  page.find("<caption>Data</caption>"));
    }
}

TEST(View, ListsEachFindingLinkedToItsMark) {
    TempDir dir;
    const std::string page = viewPage(dir, saveField, 2);
    const std::string findings = between(page, "<div class=\"findings\">", "</div>");
    // The damage, the gap, the overlap, the alarm, the full-scale samples
    // and the status run, in that order: the damaged block's time is the
    // damage's, and counted with it the blocks agree with numBlocks.
    EXPECT_EQ(matches(findings, R"(<li class="([a-z]+)\")"),
              (std::vector<std::string>{"damage", "gap", "overlap", "alarm", "clip", "status"}));
    EXPECT_EQ(matches(findings, R"(href="#([^"]+)\")"),
              (std::vector<std::string>{"c1-damage-0", "c1-gap-0", "c1-overlap-0", "c2-alarm-0",
                                        "c1-cliphigh-0", "c1-status"}));
    EXPECT_NE(findings.find("gap of 600000 ms (6000 samples) between blocks 60 and 61, from "
                            "2025-12-01T22:00:00.000Z"),
              std::string::npos);
    EXPECT_NE(findings.find("overlap of 5000 ms (50 samples) between blocks 90 and 91"),
              std::string::npos);
    EXPECT_NE(findings.find("ch1: 60 samples at full scale"), std::string::npos);
}

TEST(View, MarksEveryFindingOnThePlotsAndStatesUnderThem) {
    TempDir dir;
    const std::string page = viewPage(dir, saveField, 2);
    for (const int channel : {1, 2}) {
        const std::string plot = plotOf(page, channel);
        SCOPED_TRACE("channel " + std::to_string(channel));
        EXPECT_EQ(count(plot, R"(<rect class="gap")"), 1U);
        EXPECT_EQ(count(plot, R"(<rect class="overlap")"), 1U);
        EXPECT_EQ(count(plot, R"(<rect class="damage")"), 1U);
        EXPECT_EQ(count(plot, R"(<rect class="alarm")"), channel == 2 ? 1U : 0U);
        // Samples at 32767 and -32768, at the top and the bottom edge.
        EXPECT_EQ(count(plot, R"(<rect class="clip high")"), channel == 1 ? 1U : 0U);
        EXPECT_EQ(count(plot, R"(<rect class="clip low")"), channel == 1 ? 1U : 0U);
        const std::string status =
            between(figureOf(page, channel), "<svg class=\"status\"", "</svg>");
        EXPECT_GE(count(status, R"(<rect class="state clear")"), 2U);
        EXPECT_EQ(count(status, R"(<rect class="state bit0")"), 1U);
    }
    // A legend names every kind of mark.
    const std::string legend = between(page, "<p class=\"legend\">", "</p>");
    for (const char* key :
         {"gap", "overlap", "damage", "alarm", "full scale", "midnight", "bit0"}) {
        EXPECT_NE(legend.find(key), std::string::npos) << key;
    }
}

TEST(View, MergesFindingsWithinAColumnIntoOneMarkThatListsThem) {
    TempDir dir;
    Series series;
    for (int i = 0; i < 30; ++i) {
        series.block(100).shift(1000);  // 10 s of samples, then 1 s missing
    }
    series.blocks(1440, 600).save(dir.file("a.rec"));
    ASSERT_EQ(runRectool({"view", "a.rec", "-o", "page.html"}, dir.path()).status, 0);
    const std::string page = readText(dir.file("page.html"));
    const std::string plot = plotOf(page, 1);
    ASSERT_EQ(count(plot, R"(<rect class="gap")"), 1U);
    const std::string title = between(plot, "<rect class=\"gap\"", "</title>");
    EXPECT_EQ(count(title, "gap of 1000 ms"), 12U);
    EXPECT_NE(title.find("and 18 more"), std::string::npos);
    // The list of findings links each of them to that one mark.
    EXPECT_EQ(count(page, "<a href=\"#c1-gap-0\""), 30U);
}

TEST(View, AxesHaveRoundValuesAZeroLineTheUnitAndDatedMidnights) {
    TempDir dir;
    const std::string page = viewPage(dir, saveField, 2);
    for (const int channel : {1, 2}) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const std::string figure = figureOf(page, channel);
        const std::vector<std::string> ticks =
            matches(between(figure, "<g class=\"yticks\">", "</g>"), R"(<text[^>]*>(-?[0-9]+)<)");
        EXPECT_GE(ticks.size(), 3U);
        EXPECT_LE(ticks.size(), 5U);
        EXPECT_NE(figure.find(">counts</text>"), std::string::npos);
        if (channel == 1) {  // -32768 to 32767
            EXPECT_EQ(ticks, (std::vector<std::string>{"-20000", "0", "20000"}));
            EXPECT_EQ(count(figure, R"(<line class="zero")"), 1U);
        } else {  // -1000 to 999
            EXPECT_EQ(ticks, (std::vector<std::string>{"-1000", "-500", "0", "500"}));
            EXPECT_EQ(count(figure, R"(<line class="zero")"), 1U);
        }
        const std::string axis = between(figure, "<div class=\"taxis\">", "</div>");
        // 21:00 to 01:17: ticks every half hour, the first with its date,
        // midnight with the next.
        EXPECT_EQ(matches(axis, R"(<span class="tick[^"]*"[^>]*>([^<]+)<)"),
                  (std::vector<std::string>{"21:00", "21:30", "22:00", "22:30", "23:00", "23:30",
                                            "00:00", "00:30", "01:00"}));
        EXPECT_EQ(matches(axis, R"(<b>([^<]+)</b>)"),
                  (std::vector<std::string>{"2025-12-01", "2025-12-02"}));
        EXPECT_EQ(count(axis, R"(<span class="tick midnight")"), 1U);
        EXPECT_EQ(count(plotOf(page, channel), R"(<line class="tgrid midnight")"), 1U);
    }
}

TEST(View, TheBlockTableHasARowForEachBlockAndFoldsWhenLong) {
    TempDir dir;
    const std::string page = viewPage(dir, saveField, 2);
    const std::string blocks = between(page, "<section id=\"blocks\">", "</section>");
    EXPECT_NE(blocks.find("<details><summary>246 blocks, 1 damaged block</summary>"),
              std::string::npos);
    const std::vector<std::string> numbers =
        matches(blocks, R"(<tr(?: class="damaged")?><td>([0-9]+)<)");
    ASSERT_EQ(numbers.size(), 247U);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], std::to_string(i + 1));
    }
    EXPECT_EQ(
        count(
            blocks,
            R"(<tr class="damaged"><td>121</td><td>[0-9]+</td><td colspan="5">damaged block 121)"),
        1U);

    TempDir small;
    const std::string shortPage = viewPage(
        small, [](const std::string& p) { Series().blocks(200, 20).save(p); }, 0);
    EXPECT_NE(shortPage.find("<details open><summary>200 blocks</summary>"), std::string::npos);
}

// The envelopes base64 (URL-safe) int16 pairs a column; 32767, -32768 where none.
std::vector<std::pair<int, int>> decodeLevel(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        const std::size_t v = kAlphabet.find(c);
        EXPECT_NE(v, std::string::npos) << c;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    std::vector<std::pair<int, int>> columns;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const auto low = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
        const auto high = static_cast<std::int16_t>(bytes[i + 2] | bytes[i + 3] << 8);
        columns.emplace_back(low, high);
    }
    return columns;
}

TEST(View, EmbedsEnvelopesAtOneFourAndSixteenTimesTheColumns) {
    TempDir dir;
    const std::string page = viewPage(dir, saveDay, 0);
    const std::string figure = figureOf(page, 2);
    // Long texts: found without std::regex, whose recursion they would overflow.
    const std::string open =
        R"(<script type="application/octet-stream" class="level" data-columns=")";
    std::vector<std::size_t> sizes;
    for (std::size_t at = figure.find(open); at != std::string::npos;
         at = figure.find(open, at + 1)) {
        const std::size_t columns = std::stoul(figure.substr(at + open.size()));
        const std::size_t text = figure.find('>', at) + 1;
        const std::vector<std::pair<int, int>> decoded =
            decodeLevel(figure.substr(text, figure.find('<', text) - text));
        ASSERT_EQ(decoded.size(), columns);
        sizes.push_back(columns);
        // Channel 2 runs from -1000 to 999 over and over; at the finest
        // level each gap leaves empty columns.
        int low = 0;
        int high = 0;
        std::size_t empty = 0;
        for (const auto& [min, max] : decoded) {
            if (min > max) {
                ++empty;
                continue;
            }
            low = std::min(low, min);
            high = std::max(high, max);
        }
        EXPECT_EQ(low, -1000);
        EXPECT_EQ(high, 999);
        if (columns == 32000) {
            // 5, 30 and 120 s in columns of 2.7 s.
            EXPECT_GE(empty, 50U);
            EXPECT_LE(empty, 60U);
        }
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2000, 8000, 32000}));
}

TEST(View, ThePageOfADayOfEightChannelsStaysUnderFourMegabytes) {
    TempDir dir;
    HeaderFields header;
    header.sampleRate = 1;
    header.samplesPerSecond = 8;
    header.numChannels = 8;
    Series(kTen, header).blocks(1440, 60).save(dir.file("a.rec"));
    ASSERT_EQ(runRectool({"view", "a.rec", "-o", "page.html"}, dir.path()).status, 0);
    const auto bytes = std::filesystem::file_size(dir.file("page.html"));
    EXPECT_LT(bytes, 4U << 20) << bytes;
    EXPECT_GT(bytes, 1U << 20) << bytes;  // the envelopes are there
}

TEST(PageAxes, ValueTicksAreThreeToFiveRoundNumbers) {
    struct Case {
        std::int32_t min, max, low, high, step;
    };
    const Case cases[] = {
        {-900, 900, -900, 900, 500},
        {-8, 8, -8, 8, 5},
        {-6, 1947, -6, 1947, 500},
        {0, 0, -1, 1, 1},
        {5, 5, 4, 6, 1},
        {2, 12, 0, 15, 5},
        {-32768, 32767, -32768, 32767, 20000},
        {101, 189, 101, 189, 20},
    };
    for (const Case& c : cases) {
        const rectool::ValueScale scale = rectool::valueScale(c.min, c.max);
        EXPECT_EQ(scale.low, c.low) << c.min << " " << c.max;
        EXPECT_EQ(scale.high, c.high) << c.min << " " << c.max;
        EXPECT_EQ(scale.step, c.step) << c.min << " " << c.max;
        EXPECT_GE(scale.ticks().size(), 3U) << c.min << " " << c.max;
        EXPECT_LE(scale.ticks().size(), 5U) << c.min << " " << c.max;
    }
}

TEST(PageAxes, TimeTicksDateTheFirstTickAndEveryMidnight) {
    const std::vector<rectool::TimeTick> ticks =
        rectool::timeTicks(kDay1 + 20 * 3600000 + 1, kDay1 + 3 * 86400000 + 3600000);
    ASSERT_EQ(ticks.size(), 9U);  // every 6 hours, from 00:00 of day 2
    EXPECT_EQ(ticks[0].time, "00:00");
    EXPECT_EQ(ticks[0].date, "2025-12-02");
    EXPECT_EQ(ticks[1].time, "06:00");
    EXPECT_EQ(ticks[1].date, "");
    EXPECT_FALSE(ticks[1].midnight);
    EXPECT_EQ(ticks[4].date, "2025-12-03");
    EXPECT_TRUE(ticks[4].midnight);
    EXPECT_EQ(rectool::timeTicks(kTen, kTen + 1500).front().time, "10:00:00.000");
    EXPECT_EQ(rectool::timeTicks(kTen, kTen + 40000).back().time, "10:00:40");
    // Weeks from the first day, at midnight: dates.
    EXPECT_EQ(rectool::timeTicks(kTen, kTen + 20 * 86400000LL).front().time, "2025-12-08");
}

}  // namespace
