// `rectool view` of several recordings as one timeline: the page of its
// coverage, a bar per recording in time order on the plots' time axis,
// the gaps, overlaps and damage between recordings and within them marked
// on the bars and the plots, the recordings that disagree refused and the
// unreadable ones left out only with --salvage, and the bars bounded
// however many recordings there are.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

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

std::string barOf(const std::string& page, const std::string& id) {
    return between(page, "<div class=\"bar\" id=\"" + id + "\"", "</svg>");
}

std::string plotOf(const std::string& page, int channel) {
    return between(page, "<svg class=\"plot\" data-channel=\"" + std::to_string(channel) + "\"",
                   "</svg>");
}

// The x of each rect of a class, in the units of the plots and the bars.
std::vector<double> xsOf(const std::string& svg, const std::string& cls) {
    std::vector<double> xs;
    for (const std::string& x :
         matches(svg, "<rect class=\"" + cls + "\"(?: id=\"[^\"]*\")? x=\"([0-9.]+)\"")) {
        xs.push_back(std::stod(x));
    }
    return xs;
}

// Three recordings of two blocks of 10 samples (1 s a block at 10 per
// second): a.rec from 10:00:00, b.rec going on without a gap, and one with
// a name to escape after a gap of 3 s, from 10:00:07 to 10:00:09.
constexpr const char* kOdd = "c&<x>\".rec";

void saveThree(const TempDir& dir) {
    Series().block(10).block(10).save(dir.file("a.rec"));
    Series(kTen + 2000).block(10).block(10).save(dir.file("b.rec"));
    Series(kTen + 7000).block(10).block(10).save(dir.file(kOdd));
}

std::string viewOf(const TempDir& dir, const std::vector<std::string>& files, int status,
                   const std::string& err = "") {
    std::vector<std::string> args{"view"};
    args.insert(args.end(), files.begin(), files.end());
    args.insert(args.end(), {"-o", "page.html"});
    const RunResult result = runRectool(args, dir.path());
    EXPECT_EQ(result.status, status) << result.err;
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.out, "");
    return fs::exists(dir.file("page.html")) ? readText(dir.file("page.html")) : std::string();
}

// A page's command of a window's page names the recordings as given; the
// rest of it is the same however they were named.
std::string withoutCommand(const std::string& page) {
    const std::string key = "\"command\":\"";
    const std::size_t at = page.find(key);
    if (at == std::string::npos) {
        return page;
    }
    const std::size_t end = page.find('"', at + key.size());
    return page.substr(0, at) + page.substr(end + 1);
}

TEST(ViewTimeline, DrawsABarPerRecordingInTimeOrderWithTheGapBetweenThem) {
    TempDir dir;
    saveThree(dir);
    const std::string page = viewOf(dir, {kOdd, "b.rec", "a.rec"}, 0);
    // Self-contained: links only within the page, each to an element there.
    EXPECT_EQ(count(page, R"(https?:|url\(|\bsrc=|\bhref="(?!#)|@import|//[a-z])"), 0U);
    for (const std::string& target : matches(page, R"(href="#([^"]+)\")")) {
        EXPECT_EQ(count(page, "id=\"" + target + "\""), 1U) << target;
    }
    // The odd name only ever escaped.
    EXPECT_EQ(page.find("c&<x>"), std::string::npos);
    const std::string odd = "c&amp;&lt;x&gt;&quot;.rec";
    EXPECT_NE(page.find("<title>3 recordings: a.rec to " + odd + "</title>"), std::string::npos);
    EXPECT_NE(
        page.find(
            R"(<p class="banner findings" id="status"><strong>Findings</strong>: 1 gap.</p>)"),
        std::string::npos);
    EXPECT_NE(page.find("<tr><th>covered</th><td>00:00:06.000 (66.7 %)</td></tr>"),
              std::string::npos);

    // A bar for the timeline, then one per recording in time order.
    const std::string coverage = between(page, "<section id=\"coverage\"", "</section>");
    EXPECT_EQ(matches(coverage, R"(<div class="bar" id="([^"]+)\")"),
              (std::vector<std::string>{"bar-all", "bar-0", "bar-1", "bar-2"}));
    EXPECT_EQ(matches(coverage, R"(<a class="file" href="#recording-[0-9]+">([^<]+)</a>)"),
              (std::vector<std::string>{"a.rec", "b.rec", odd}));
    EXPECT_EQ(matches(page, R"(<tr id="recording-[0-9]+"><td>([^<]+)</td>)"),
              (std::vector<std::string>{"a.rec", "b.rec", odd}));
    // The span is 9 s in 2000 units: a.rec covers 0 to 2 s, b.rec 2 to 4 s,
    // the last 7 to 9 s, and the gap lies from 4 to 7 s.
    EXPECT_EQ(xsOf(barOf(page, "bar-all"), "cover"), (std::vector<double>{0, 1555.56}));
    EXPECT_EQ(xsOf(barOf(page, "bar-0"), "cover"), (std::vector<double>{0}));
    EXPECT_EQ(xsOf(barOf(page, "bar-1"), "cover"), (std::vector<double>{444.44}));
    EXPECT_EQ(xsOf(barOf(page, "bar-2"), "cover"), (std::vector<double>{1555.56}));
    // The gap on the timeline's bar, on the bars of the recordings either
    // side of it, and at the same x on every plot.
    for (const auto& [bar, gaps] : {std::pair{"bar-all", 1U}, std::pair{"bar-0", 0U},
                                    std::pair{"bar-1", 1U}, std::pair{"bar-2", 1U}}) {
        EXPECT_EQ(xsOf(barOf(page, bar), "gap"), std::vector<double>(gaps, 888.89)) << bar;
    }
    for (const int channel : {1, 2}) {
        EXPECT_EQ(xsOf(plotOf(page, channel), "gap"), (std::vector<double>{888.89}));
    }
    const std::string gap = "gap of 3000 ms (30 samples) between b.rec block 2 and " + odd +
                            " block 1, from 2025-12-01T10:00:04.000Z";
    EXPECT_NE(between(plotOf(page, 1), "<rect class=\"gap\"", "</rect>").find(gap),
              std::string::npos);
    EXPECT_NE(between(page, "<div class=\"findings\">", "</div>").find(gap), std::string::npos);
    // The bars keep to the plots' view when they zoom.
    EXPECT_NE(page.find("new MutationObserver(follow)"), std::string::npos);
}

TEST(ViewTimeline, TakesListsDirectoriesAndStandardInput) {
    TempDir dir;
    fs::create_directory(dir.file("day"));
    Series().block(10).block(10).save(dir.file("day/a.rec"));
    Series(kTen + 2000).block(10).save(dir.file("day/b.rec"));
    Series(kTen + 5000).block(10).save(dir.file("c.rec"));
    writeText(dir.file("list"), "c.rec\nday/b.rec\n");
    const std::string fromDirectory = viewOf(dir, {"day", "c.rec"}, 0);
    const std::string fromList = viewOf(dir, {"@list", "day/a.rec"}, 0);
    EXPECT_EQ(withoutCommand(fromList), withoutCommand(fromDirectory));
    EXPECT_NE(fromList.find("\"command\":\"rectool view @list day/a.rec\""), std::string::npos);
    EXPECT_EQ(matches(fromList, R"(<a class="file" href="#recording-[0-9]+">([^<]+)</a>)"),
              (std::vector<std::string>{"day/a.rec", "day/b.rec", "c.rec"}));
    const RunResult piped = runProgram(
        {"/bin/sh", "-c",
         std::string(RECTOOL_BINARY) + " view day/a.rec - day/b.rec -o piped.html < c.rec"},
        dir.path());
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(matches(readText(dir.file("piped.html")),
                      R"(<a class="file" href="#recording-[0-9]+">([^<]+)</a>)"),
              (std::vector<std::string>{"day/a.rec", "day/b.rec", "-"}));
}

TEST(ViewTimeline, ShowsProgressOverAllTheRecordingsWhenAskedTo) {
    TempDir dir;
    saveThree(dir);
    const RunResult shown =
        runRectool({"view", "--progress", "a.rec", "b.rec", kOdd, "-o", "page.html"}, dir.path());
    EXPECT_EQ(shown.status, 0);
    // Away from a terminal, a line of its own at the end: all the bytes of the three.
    const std::uint64_t bytes = fs::file_size(dir.file("a.rec")) +
                                fs::file_size(dir.file("b.rec")) + fs::file_size(dir.file(kOdd));
    char whole[64];
    std::snprintf(whole, sizeof whole, "view: 100.0%% of %.1f MB, ",
                  static_cast<double>(bytes) / 1e6);
    EXPECT_EQ(shown.err.rfind(whole, 0), 0U) << shown.err;
    EXPECT_EQ(std::count(shown.err.begin(), shown.err.end(), '\n'), 1) << shown.err;
}

TEST(ViewTimeline, OneRecordingGivesThePageOfOne) {
    TempDir dir;
    BlockFields alarm;
    alarm.alarms[1] = 1;
    Series().block().shift(3000).block().damaged().block(20, alarm).save(dir.file("a.rec"));
    writeText(dir.file("list"), "a.rec\n");
    const std::string alone = viewOf(dir, {"a.rec"}, 2);
    EXPECT_EQ(withoutCommand(viewOf(dir, {"@list"}, 2)), withoutCommand(alone));
    EXPECT_EQ(alone.find("id=\"coverage\""), std::string::npos);
    EXPECT_NE(alone.find("<section id=\"blocks\">"), std::string::npos);
}

TEST(ViewTimeline, RefusesRecordingsThatDisagreeAndAnOutputThatIsOneOfThem) {
    TempDir dir;
    saveThree(dir);
    HeaderFields other = Series::defaultHeader();
    other.sampleRate = 20;
    other.samplesPerSecond = 40;
    Series(kTen + 9000, other).block(10).save(dir.file("d.rec"));
    EXPECT_EQ(viewOf(dir, {"a.rec", "d.rec", "b.rec"}, 1,
                     "rectool: d.rec: 2 channels at 20 per second, where a.rec has 2 channels at "
                     "10 per second: the recordings of one timeline must agree\n"),
              "");
    writeFile(dir.file("broken.rec"), std::vector<std::uint8_t>(100, 7));
    for (const char* output : {"b.rec", "./broken.rec"}) {
        const std::vector<std::uint8_t> before = readFile(dir.file(output));
        const RunResult refused = runRectool(
            {"view", "--salvage", "a.rec", "b.rec", "broken.rec", "-o", output}, dir.path());
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err,
                  std::string("rectool: ") + output + ": the output is the recording\n");
        EXPECT_EQ(readFile(dir.file(output)), before);
    }
}

TEST(ViewTimeline, LeavesOutAnUnreadableRecordingOnlyWithSalvage) {
    TempDir dir;
    saveThree(dir);
    writeFile(dir.file("broken.rec"), std::vector<std::uint8_t>(100, 7));
    EXPECT_EQ(viewOf(dir, {"a.rec", "broken.rec", "b.rec"}, 1,
                     "rectool: broken.rec: the file is shorter than a file header\n"),
              "");
    const std::string page =
        viewOf(dir, {"--salvage", "a.rec", "broken.rec", "b.rec"}, 2,
               "rectool: broken.rec: the file is shorter than a file header; left out\n");
    EXPECT_NE(
        page.find(
            R"(<p class="banner damaged" id="status"><strong>Damaged</strong>: 1 recording left out.</p>)"),
        std::string::npos);
    EXPECT_EQ(matches(page, R"(<div class="bar" id="([^"]+)\")"),
              (std::vector<std::string>{"bar-all", "bar-0", "bar-1"}));
    EXPECT_NE(page.find("<p class=\"leftout\">Left out: <b>broken.rec</b> (the file is shorter "
                        "than a file header).</p>"),
              std::string::npos);
    EXPECT_NE(page.find("<li class=\"damage\">broken.rec: left out: the file is shorter than a "
                        "file header</li>"),
              std::string::npos);
    const RunResult none = runRectool(
        {"view", "--salvage", "broken.rec", "./broken.rec", "-o", "none.html"}, dir.path());
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("rectool: no recording is left to view\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("none.html")));
}

TEST(ViewTimeline, MarksDamageOnTheBarOfItsRecordingUpToTheNextRecording) {
    TempDir dir;
    saveThree(dir);
    Series(kTen + 2000).block(10).damaged(10).save(dir.file("b.rec"));
    const std::string page = viewOf(dir, {"a.rec", "b.rec", kOdd}, 2);
    // From the end of b.rec's good block at 3 s to the next recording at 7 s.
    EXPECT_EQ(xsOf(barOf(page, "bar-1"), "damage"), (std::vector<double>{666.67}));
    EXPECT_NE(barOf(page, "bar-1").find("width=\"888.89\""), std::string::npos);
    EXPECT_TRUE(xsOf(barOf(page, "bar-0"), "damage").empty());
    EXPECT_EQ(xsOf(plotOf(page, 2), "damage"), (std::vector<double>{666.67}));
    EXPECT_NE(between(page, "<div class=\"findings\">", "</div>")
                  .find("<a href=\"#damage-0\" data-from=\"1764583203000\" "
                        "data-to=\"1764583207000\">b.rec: damaged block 2 at offset"),
              std::string::npos);
    // The damaged block ends b.rec: its bytes are after the last whole block,
    // and the time up to the next recording is the damage's, no gap.
    EXPECT_NE(page.find("<strong>Damaged</strong>: 1 damaged block, 1 recording with bytes after "
                        "its last block."),
              std::string::npos);
}

TEST(ViewTimeline, ManyRecordingsShareFewBarsAndThePageStaysSmall) {
    TempDir dir;
    fs::create_directory(dir.file("hours"));
    // 100 days of hourly recordings of 1 s each, but for the hour 1200.
    for (int hour = 0; hour <= 2400; ++hour) {
        if (hour != 1200) {
            char name[32];
            std::snprintf(name, sizeof name, "hours/%04d.rec", hour);
            Series(kTen + hour * 3600000LL).block(10).save(dir.file(name));
        }
    }
    const std::string page = viewOf(dir, {"hours"}, 0);
    const std::string coverage = between(page, "<section id=\"coverage\"", "</section>");
    EXPECT_NE(coverage.find("data-recordings=\"2400\" data-bars=\"24\""), std::string::npos);
    // 100 recordings a bar; those past the table's rows link to none.
    const std::vector<std::string> names =
        matches(coverage, R"(<(?:a|span) class="file"[^>]*>([^<]+)</(?:a|span)>)");
    ASSERT_EQ(names.size(), 25U);
    EXPECT_EQ(names[1], "hours/0000.rec to hours/0099.rec");
    EXPECT_EQ(names[24], "hours/2301.rec to hours/2400.rec");
    EXPECT_EQ(count(coverage, "<a class=\"file\" href=\"#recording-"), 10U);
    // Recordings less than a unit apart merge into one mark a bar that
    // lists the first of them; the missing hour parts the timeline's bar.
    for (int b = 0; b < 24; ++b) {
        EXPECT_EQ(count(barOf(page, "bar-" + std::to_string(b)), R"(<rect class="cover")"), 1U);
    }
    EXPECT_NE(barOf(page, "bar-0").find("\nand 88 more</title>"), std::string::npos);
    EXPECT_EQ(count(barOf(page, "bar-all"), R"(<rect class="cover")"), 2U);
    // The gaps between them, too: one mark on each plot and each bar.
    const std::string plot = plotOf(page, 1);
    EXPECT_EQ(count(plot, R"(<rect class="gap")"), 1U);
    EXPECT_NE(plot.find("\nand 2387 more</title>"), std::string::npos);
    EXPECT_EQ(count(coverage, R"(<rect class="gap")"), 25U);
    EXPECT_EQ(count(page, "<tr id=\"recording-"), 1000U);
    EXPECT_NE(page.find("<td colspan=\"7\">and 1400 more (see rectool info --merge)</td>"),
              std::string::npos);
    // Most of it the samples, the findings on their exact times and the day
    // plot's lines, each bounded as for one recording.
    EXPECT_LT(page.size(), 2000000U) << page.size();
}

}  // namespace
