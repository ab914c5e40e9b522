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

#include "rec2txt/iso_time.h"
#include "rectool/page/axes.h"
#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "rectool/support/view_recordings.h"
#include "support/text_file.h"

namespace {

// Counts the non-overlapping matches of an ECMAScript pattern. The regex needs a name of its own
// because the iterators only point to it, so it has to live until the distance is taken.
std::size_t count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// Collects the first capture group of each match, in page order. A pattern passed here needs a
// group: without one, each match would yield an empty string.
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
    // The result starts with `from` itself and stops short of `to`. If `to` doesn't follow, find
    // gives npos, the length becomes huge and substr cuts it to the rest of the page. If `from` is
    // absent the result is empty, so that a count in it is 0 and a search in it fails.
    return page.substr(at, page.find(to, at) - at);
}

// The drawing of one channel, up to the first closing svg tag. The quote after the number belongs
// to the search text, so that channel 1 doesn't match channel 10.
std::string plotOf(const std::string& page, int channel) {
    return between(page, "<svg class=\"plot\" data-channel=\"" + std::to_string(channel) + "\"",
                   "</svg>");
}

// The whole figure of a channel: besides the plot it holds the value and time axes, the scale's
// caption, the status band and the embedded data, which plotOf leaves out.
std::string figureOf(const std::string& page, int channel) {
    return between(page, "<figure class=\"channel\" id=\"channel-" + std::to_string(channel) + "\"",
                   "</figure>");
}

// Saves a recording as a.rec in `dir`, runs view on it there and returns the page. `save` is a
// plain function pointer, so a lambda given for it can't capture anything. The status is checked
// with EXPECT, so a wrong one is reported with the error output and the test goes on.
std::string viewPage(const TempDir& dir, void (*save)(const std::string&), int status,
                     const std::vector<std::string>& options = {}) {
    save(dir.file("a.rec"));
    std::vector<std::string> args{"view", "a.rec", "-o", "page.html"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult result = runRectool(args, dir.path());
    EXPECT_EQ(result.status, status) << result.err;
    EXPECT_EQ(result.out, "");
    return readText(dir.file("page.html"));
}

// 2 channels, two gaps, a damaged block and an alarm.
void saveEventful(const std::string& path) {
    BlockFields alarm;
    alarm.alarms[1] = 1;
    // Five blocks: damaged() adds a block of its own, the third, and doesn't spoil the one before
    // it. The good ones are therefore 1, 2, 4 and 5, with gaps of 3000 ms after block 1 and 1500
    // ms after block 4.
    Series().block().shift(3000).block().damaged().block(20, alarm).shift(1500).block().save(path);
}

TEST(View, WritesASelfContainedPage) {
    TempDir dir;
    const std::string page = viewPage(dir, saveEventful, 2);  // 2: the damaged block
    // Links only within the page, and each to an element that is there.
    EXPECT_EQ(count(page, R"(https?:|url\(|\bsrc=|\bhref="(?!#)|@import|//[a-z])"), 0U);
    // The backslash before the last quote is for the raw string: a bracket followed directly by a
    // quote would end the literal. To the regex it is just a quote. An id used twice fails here as
    // well as a missing one, since the count has to be exactly 1.
    for (const std::string& target : matches(page, R"(href="#([^"]+)\")")) {
        EXPECT_EQ(count(page, "id=\"" + target + "\""), 1U) << target;
    }
    EXPECT_EQ(count(page, R"(<svg class="plot")"), 2U);
    // Two gaps on each plot; the time of the damaged block is the damage's.
    EXPECT_EQ(count(page, R"(<rect class="gap")"), 4U);
    // One damaged block, marked on both plots. An alarm belongs to a channel, so its mark below is
    // expected once on the page and not once per plot.
    EXPECT_EQ(count(page, R"(<rect class="damage")"), 2U);
    EXPECT_EQ(count(page, R"(<rect class="alarm")"), 1U);
    // Counted over the whole page, so this also relies on no other table opening a row with a
    // plain td.
    EXPECT_EQ(count(page, "<tr><td>"), 4U);  // the good blocks
    EXPECT_EQ(count(page, "<tr class=\"damaged\"><td>3</td>"), 1U);
}

TEST(View, KeepsTheColumnsFewOnALongRecording) {
    TempDir dir;
    // 400 blocks of 100 samples are 40000 samples per channel, far more than the columns of a
    // plot, so drawing a stroke per sample would give 80000 strokes.
    Series().blocks(400, 100).save(dir.file("a.rec"));
    ASSERT_EQ(runRectool({"view", "a.rec", "-o", "page.html"}, dir.path()).status, 0);
    const std::string page = readText(dir.file("page.html"));
    // Each column is drawn as one vertical stroke, a move to x and y and a V to the other end. The
    // lower bound below catches a trace that is missing or nearly empty, which the upper bound
    // alone would accept.
    const std::size_t strokes = count(page, "M[0-9.]+ [0-9.]+V");
    EXPECT_GT(strokes, 1000U);
    EXPECT_LE(strokes, 2U * 2000U);  // two channels
}

TEST(View, RefusesToWriteOverTheRecordingAndFailsOnAnUnreadableOne) {
    TempDir dir;
    saveEventful(dir.file("a.rec"));
    const std::vector<std::uint8_t> before = readFile(dir.file("a.rec"));
    // The output is spelled differently from the input though it is the same file, so comparing
    // the two names as text would not be enough to refuse it.
    const RunResult same = runRectool({"view", "a.rec", "-o", "./a.rec"}, dir.path());
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "rectool: ./a.rec: the output is the recording\n");
    // The refusal has to come before the output is opened for writing, or the recording would
    // already be cut to nothing.
    EXPECT_EQ(readFile(dir.file("a.rec")), before);
    const RunResult missing = runRectool({"view", "none.rec", "-o", "page.html"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    // A failed run leaves no page behind. None can be left from the run above either, as that one
    // was refused.
    EXPECT_FALSE(std::filesystem::exists(dir.file("page.html")));
}

TEST(View, TheBannerSaysCleanFindingsOrDamaged) {
    struct Case {
        void (*save)(const std::string&);
        int status;
        const char* banner;
    };
    // Only damage changes the exit status, to 2; gaps, overlaps, alarms and samples at full scale
    // leave it 0. A recording without samples counts as a finding and not as clean. The banners
    // are compared as plain text, so wording, order and singular or plural all matter.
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
        // Counted without the class that follows, so a second banner of another kind would fail
        // the test too.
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
    // Gaps, overlaps and damage concern all channels, so their ids carry no channel. Alarms and
    // full scale belong to one and start with c2 or c1. The status run links to the band as a
    // whole. A change of these ids has to be made in the marks and in the list together.
    EXPECT_EQ(matches(findings, R"(href="#([^"]+)\")"),
              (std::vector<std::string>{"damage-0", "gap-0", "overlap-0", "c2-alarm-0",
                                        "c1-cliphigh-0", "status-band"}));
    // At 10 samples per second a sample lasts 100 ms, so 600000 ms are 6000 samples and the 5000
    // ms of the overlap below are 50.
    EXPECT_NE(findings.find("gap of 600000 ms (6000 samples) between blocks 60 and 61, from "
                            "2025-12-01T22:00:00.000Z"),
              std::string::npos);
    EXPECT_NE(findings.find("overlap of 5000 ms (50 samples) between blocks 90 and 91"),
              std::string::npos);
    // One line sums up the channel's samples at both ends of the scale, while the plot marks the
    // high and the low ones separately; its link leads to the first high mark.
    EXPECT_NE(findings.find("ch1: 60 samples at full scale"), std::string::npos);
}

TEST(View, MarksEveryFindingOnThePlotsAndStatesUnderThem) {
    TempDir dir;
    const std::string page = viewPage(dir, saveField, 2);
    for (const int channel : {1, 2}) {
        const std::string plot = plotOf(page, channel);
        SCOPED_TRACE("channel " + std::to_string(channel));
        // Gaps, overlaps and damage are marked on each channel's plot, alarms and full scale just
        // on the plot of the channel they belong to: channel 2 has the alarm and channel 1 the
        // full-scale samples.
        EXPECT_EQ(count(plot, R"(<rect class="gap")"), 1U);
        EXPECT_EQ(count(plot, R"(<rect class="overlap")"), 1U);
        EXPECT_EQ(count(plot, R"(<rect class="damage")"), 1U);
        EXPECT_EQ(count(plot, R"(<rect class="alarm")"), channel == 2 ? 1U : 0U);
        // Samples at 32767 and -32768, at the top and the bottom edge.
        EXPECT_EQ(count(plot, R"(<rect class="clip high")"), channel == 1 ? 1U : 0U);
        EXPECT_EQ(count(plot, R"(<rect class="clip low")"), channel == 1 ? 1U : 0U);
        // The status band is an svg of its own in the figure, outside the plot, which is why it is
        // cut from figureOf and not from plotOf.
        const std::string status =
            between(figureOf(page, channel), "<svg class=\"status\"", "</svg>");
        // The run of bit0 lies within the recording, so there has to be a clear stretch before it
        // and one after it.
        EXPECT_GE(count(status, R"(<rect class="state clear")"), 2U);
        EXPECT_EQ(count(status, R"(<rect class="state bit0")"), 1U);
    }
    // Runs at full scale and of a status bit are marked from their exact
    // times, and their tooltips give the times info gives.
    EXPECT_NE(between(plotOf(page, 1), "<rect class=\"clip high\"", "</title>")
                  .find("<title>3 samples at full scale (32767), from " +
                        rec2txt::isoTime(kFieldFullScale) + " to " +
                        rec2txt::isoTime(kFieldFullScale + 300) + "\n"),
              std::string::npos);
    // The time can be checked by hand: 124 blocks of a minute from 21:00 end at 23:04, the gap
    // adds 10 minutes and the overlap takes off 5 s, which gives 23:13:55. Blocks 125 to 127 last
    // three minutes.
    EXPECT_NE(between(figureOf(page, 1), "<rect class=\"state bit0\"", "</title>")
                  .find("<title>status bit0, blocks 125-127, from 2025-12-01T23:13:55.000Z to "
                        "2025-12-01T23:16:55.000Z"),
              std::string::npos);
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
    // A gap every 11 s, 30 of them in 330 s. They come first, and the day of blocks that follows
    // makes the columns wide.
    for (int i = 0; i < 30; ++i) {
        series.block(100).shift(1000);  // 10 s of samples, then 1 s missing
    }
    // With the day added the recording spans 86730 s, so one of 2000 columns is about 43 s wide.
    // Neighbouring gaps lie well within that distance and join in a chain to one mark, although
    // all 30 together reach over more than seven columns.
    series.blocks(1440, 600).save(dir.file("a.rec"));
    ASSERT_EQ(runRectool({"view", "a.rec", "-o", "page.html"}, dir.path()).status, 0);
    const std::string page = readText(dir.file("page.html"));
    const std::string plot = plotOf(page, 1);
    ASSERT_EQ(count(plot, R"(<rect class="gap")"), 1U);
    const std::string title = between(plot, "<rect class=\"gap\"", "</title>");
    // A tooltip lists the first 12 findings and sums up the rest: 12 and 18 more make the 30.
    EXPECT_EQ(count(title, "gap of 1000 ms"), 12U);
    EXPECT_NE(title.find("and 18 more"), std::string::npos);
    // The list of findings links each of them to that one mark.
    EXPECT_EQ(count(page, "<a href=\"#gap-0\""), 30U);
}

TEST(View, AxesHaveRoundValuesAZeroLineTheUnitAndDatedMidnights) {
    TempDir dir;
    // The full scale is asked for because the expected ticks follow from the lowest and highest
    // sample of each channel; the default scale leaves out the outermost samples.
    const std::string page = viewPage(dir, saveField, 2, {"--scale", "full"});
    for (const int channel : {1, 2}) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const std::string figure = figureOf(page, channel);
        const std::vector<std::string> ticks =
            matches(between(figure, "<g class=\"yticks\">", "</g>"), R"(<text[^>]*>(-?[0-9]+)<)");
        EXPECT_GE(ticks.size(), 3U);
        EXPECT_LE(ticks.size(), 5U);
        EXPECT_NE(figure.find(">counts</text>"), std::string::npos);
        if (channel == 1) {  // -32768 to 32767
            // The step is 20000, and just its multiples within the range get a tick, so neither
            // end of the range has one.
            EXPECT_EQ(ticks, (std::vector<std::string>{"-20000", "0", "20000"}));
            EXPECT_EQ(count(figure, R"(<line class="zero")"), 1U);
        } else {  // -1000 to 999
            // With a step of 500 the lowest sample falls on a tick, but 1000 is one above the
            // highest sample and gets none.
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
        // Midnight is marked twice: by a tick of the time axis, which is HTML below the plot, and
        // by a grid line in the plot's own svg.
        EXPECT_EQ(count(plotOf(page, channel), R"(<line class="tgrid midnight")"), 1U);
    }
}

TEST(View, TheBlockTableHasARowForEachBlockAndFoldsWhenLong) {
    TempDir dir;
    const std::string page = viewPage(dir, saveField, 2);
    const std::string blocks = between(page, "<section id=\"blocks\">", "</section>");
    // The summary counts good and damaged blocks apart, so 246 and 1 stand for 247 rows. A details
    // element without the open attribute is folded.
    EXPECT_NE(blocks.find("<details><summary>246 blocks, 1 damaged block</summary>"),
              std::string::npos);
    // The group for the damaged class is non-capturing, which keeps the block number the first
    // group, the one matches() returns.
    const std::vector<std::string> numbers =
        matches(blocks, R"(<tr(?: class="damaged")?><td>([0-9]+)<)");
    ASSERT_EQ(numbers.size(), 247U);
    // The rows run from 1 without a break: the damaged block keeps its number and its place
    // between its neighbours.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], std::to_string(i + 1));
    }
    // The damaged row has its number, one more numeric cell and a single cell across the other
    // five columns that says what is wrong.
    EXPECT_EQ(
        count(
            blocks,
            R"(<tr class="damaged"><td>121</td><td>[0-9]+</td><td colspan="5">damaged block 121)"),
        1U);

    TempDir small;
    const std::string shortPage = viewPage(
        small, [](const std::string& p) { Series().blocks(200, 20).save(p); }, 0);
    // 200 blocks are still shown open while the 247 rows above are folded, so the limit lies
    // between the two.
    EXPECT_NE(shortPage.find("<details open><summary>200 blocks</summary>"), std::string::npos);
}

// Pairs of base64 (URL-safe) int16s: a level's column; 32767, -32768 where none.
std::vector<std::pair<int, int>> decodeLevel(const std::string& text) {
    // A character's position in this string is its 6-bit value. Padding is not in it, so a text
    // padded with = fails the check below.
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        const std::size_t v = kAlphabet.find(c);
        EXPECT_NE(v, std::string::npos) << c;
        // `held` counts the bits not yet given out. Over four characters it goes 6, 12 less 8, 10
        // less 8, 8 less 8, which gives three bytes and leaves nothing. Bits already given out
        // stay above the held ones, and the cast to a byte drops them.
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    std::vector<std::pair<int, int>> columns;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        // Low byte first. The bytes are joined as an int and the cast brings back the sign: 0x18
        // and 0xFC give 0xFC18, 64536, which becomes -1000.
        const auto low = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
        const auto high = static_cast<std::int16_t>(bytes[i + 2] | bytes[i + 3] << 8);
        columns.emplace_back(low, high);
    }
    return columns;
}

// What a figure embeds for the script: its levels by their columns, and its samples.
struct Embedded {
    // Each level is the column count its tag declares with the pairs decoded from its text. They
    // are kept apart so that a test can check one against the other.
    std::vector<std::pair<std::size_t, std::vector<std::pair<int, int>>>> levels;
    std::vector<std::int16_t> samples;
    // Tells a figure with no samples element from one whose element is empty.
    bool hasSamples = false;
};

Embedded embeddedIn(const std::string& figure, int channel) {
    // Long texts: found without std::regex, whose recursion they would overflow.
    const std::string open =
        "<script type=\"application/octet-stream\" class=\"level\" "
        "data-channel=\"" +
        std::to_string(channel) + "\" data-columns=\"";
    Embedded embedded;
    for (std::size_t at = figure.find(open); at != std::string::npos;
         at = figure.find(open, at + 1)) {
        // stoul stops at the quote after the digits, so the number needn't be cut out first.
        const std::size_t columns = std::stoul(figure.substr(at + open.size()));
        // The text lies between the end of the opening tag and the next angle bracket. The base64
        // alphabet has no such bracket, so the text can't end it early.
        const std::size_t text = figure.find('>', at) + 1;
        embedded.levels.emplace_back(
            columns, decodeLevel(figure.substr(text, figure.find('<', text) - text)));
    }
    const std::string samples =
        "class=\"samples\" data-channel=\"" + std::to_string(channel) + "\">";
    const std::size_t at = figure.find(samples);
    if (at != std::string::npos) {
        embedded.hasSamples = true;
        const std::size_t text = at + samples.size();
        // Samples are int16s in the same encoding, so the decoder for columns serves here too:
        // each pair is just two consecutive samples. It drops an incomplete last pair, so the
        // number of samples has to be even.
        for (const auto& [low, high] :
             decodeLevel(figure.substr(text, figure.find('<', text) - text))) {
            embedded.samples.push_back(static_cast<std::int16_t>(low));
            embedded.samples.push_back(static_cast<std::int16_t>(high));
        }
    }
    return embedded;
}

TEST(View, APageThatHoldsEverySampleEmbedsThemAndTheirStretches) {
    TempDir dir;
    // A day of 2 channels at 10 per second: 3.5 MB of samples.
    const std::string page = viewPage(dir, saveDay, 0);
    const Embedded embedded = embeddedIn(figureOf(page, 2), 2);
    // Just the coarse level is embedded: with the samples themselves on the page, a finer envelope
    // is not needed for zooming in.
    ASSERT_EQ(embedded.levels.size(), 1U);
    EXPECT_EQ(embedded.levels[0].first, 2000U);
    ASSERT_TRUE(embedded.hasSamples);
    // Every sample of channel 2 in order, the four stretches one after another.
    const std::int64_t samples = (300 + 400 + 400 + 340) * 600;
    ASSERT_EQ(static_cast<std::int64_t>(embedded.samples.size()), samples);
    // The first sample, the two on either side of the first gap and the last. The first stretch
    // has 300 blocks of 600 samples, so it ends at index 179999. The index counts samples and not
    // time, so the values go on across a gap as if it weren't there.
    for (const std::int64_t i :
         {std::int64_t{0}, std::int64_t{179999}, std::int64_t{180000}, samples - 1}) {
        EXPECT_EQ(embedded.samples[static_cast<std::size_t>(i)], Series::valueOf(i, 2)) << i;
    }
    std::string stretches =
        "\"everySample\":true,\"stretches\":[[" + std::to_string(kTen) + ",180000]";
    // A stretch is its start in ms and its number of samples. Each later one starts where a gap
    // ends, and its count is its blocks times 600: 400 give 240000 and 340 give 204000.
    for (const auto& [gap, count] : {std::pair{kDayGaps[0], 240000}, std::pair{kDayGaps[1], 240000},
                                     std::pair{kDayGaps[2], 204000}}) {
        stretches += ",[" + std::to_string(gap.start + gap.ms) + "," + std::to_string(count) + "]";
    }
    // The added bracket closes the list, so a further stretch at the end would fail the test.
    EXPECT_NE(page.find(stretches + "]"), std::string::npos) << stretches;
}

TEST(View, ALongerPageEmbedsTheFinestEnvelopeWithinItsBound) {
    TempDir dir;
    // A day of 8 channels at 10 per second: 14 MB of samples, more than a
    // page of more than 10 minutes holds.
    HeaderFields header;
    header.sampleRate = 10;
    // The rate over all channels: 10 per second times 8 channels. The header's two rates and its
    // channel count have to be changed together.
    header.samplesPerSecond = 80;
    header.numChannels = 8;
    Series(kTen, header).blocks(700, 600).shift(30000).blocks(740, 600).save(dir.file("a.rec"));
    ASSERT_EQ(runRectool({"view", "a.rec", "-o", "page.html"}, dir.path()).status, 0);
    const std::string page = readText(dir.file("page.html"));
    const Embedded embedded = embeddedIn(figureOf(page, 2), 2);
    EXPECT_FALSE(embedded.hasSamples);
    // The coarse level and one finer one. 128000 columns of 4 bytes for 8 channels are 4096000
    // bytes, about 5.46 million characters in base64. The next doubling would need about 10.9
    // million, more than 6 MiB.
    ASSERT_EQ(embedded.levels.size(), 2U);
    EXPECT_EQ(embedded.levels[0].first, 2000U);
    // 2000 times a power of two whose 8 channels fit 6 MiB of base64.
    EXPECT_EQ(embedded.levels[1].first, 128000U);
    for (const auto& [columns, decoded] : embedded.levels) {
        ASSERT_EQ(decoded.size(), columns);
        int low = 0;
        int high = 0;
        std::size_t empty = 0;
        for (const auto& [min, max] : decoded) {
            // A column without samples is written with its minimum above its maximum. It is
            // counted here and not taken as a value.
            if (min > max) {
                ++empty;
                continue;
            }
            low = std::min(low, min);
            high = std::max(high, max);
        }
        // Channel 2 runs from -1000 to 999 over and over; on the finest
        // level the 30 s gap leaves empty columns of 0.7 s.
        EXPECT_EQ(low, -1000);
        EXPECT_EQ(high, 999);
        // The recording spans 86430 s. A column of the coarse level is 43 s wide, more than the
        // gap, so none is empty. On the fine level a column is 0.675 s, and 30 s hold 44 whole
        // ones.
        EXPECT_EQ(empty, columns == 2000 ? 0U : 44U) << columns;
    }
    EXPECT_NE(page.find("\"everySample\":false,\"stretches\":[]"), std::string::npos);
    EXPECT_LT(std::filesystem::file_size(dir.file("page.html")), 8U << 20);
}

TEST(View, ThePageOfADayOfEightChannelsStaysUnderFourMegabytes) {
    TempDir dir;
    HeaderFields header;
    header.sampleRate = 1;
    header.samplesPerSecond = 8;
    header.numChannels = 8;
    // At one sample per second, 1440 blocks of 60 samples are 86400 s, a day.
    Series(kTen, header).blocks(1440, 60).save(dir.file("a.rec"));
    ASSERT_EQ(runRectool({"view", "a.rec", "-o", "page.html"}, dir.path()).status, 0);
    const auto bytes = std::filesystem::file_size(dir.file("page.html"));
    EXPECT_LT(bytes, 4U << 20) << bytes;
    EXPECT_GT(bytes, 1U << 20) << bytes;  // the envelopes are there
}

// 1000 samples of 2 channels: channel 1 runs from -10 to 10 but for one
// sample at 30000 and one at -30000; channel 2 from 0 to 6.
void saveOutliers(const std::string& path) {
    Series series;
    // `i` runs on from 0 to 999 over both blocks, so the patterns don't restart at the border. The
    // high outlier, at 500, is the first sample of the second block.
    for (int block = 0; block < 2; ++block) {
        std::vector<std::int16_t> samples;
        for (int i = block * 500; i < block * 500 + 500; ++i) {
            // The remainder by 21 runs from 0 to 20, less 10 from -10 to 10. The channels
            // alternate in the block, channel 1 first.
            samples.push_back(static_cast<std::int16_t>(i == 500   ? 30000
                                                        : i == 700 ? -30000
                                                                   : i % 21 - 10));
            samples.push_back(static_cast<std::int16_t>(i % 7));
        }
        series.samples(samples);
    }
    series.save(path);
}

TEST(View, ScalesEachPlotToItsRobustRangeOrToAllItsSamplesAndSaysWhich) {
    struct Case {
        std::vector<std::string> options;
        const char* scale;
        const char* caption;
        std::vector<std::string> ticks;
    };
    const Case cases[] = {
        // One sample of 1000 above and one below are the 0.1 % left out.
        {{},
         "robust",
         "scale: robust, -10 to 10 counts, 0.1 % to 99.9 % of its samples",
         {"-10", "-5", "0", "5", "10"}},
        {{"--scale", "full"},
         "full",
         "scale: full range, -30000 to 30000 counts, all of its samples",
         {"-20000", "0", "20000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        TempDir dir;
        const std::string page = viewPage(dir, saveOutliers, 0, c.options);
        const std::string figure = figureOf(page, 1);
        EXPECT_NE(figure.find(std::string("<span class=\"scale\">") + c.caption + "</span>"),
                  std::string::npos);
        EXPECT_EQ(
            matches(between(figure, "<g class=\"yticks\">", "</g>"), R"(<text[^>]*>(-?[0-9]+)<)"),
            c.ticks);
        EXPECT_NE(page.find(std::string("\"scale\":\"") + c.scale + "\""), std::string::npos);
        // The trace stays within the plot: the samples beyond the robust
        // range at its edges.
        // Strokes "Mx yVy", read without std::regex, whose recursion the
        // long path would overflow.
        const std::string trace = between(figure, "<path class=\"trace\" d=\"", "\"/>");
        // Both start at the opposite edge so that the first stroke replaces them. In SVG y grows
        // downwards, so the top of the trace is the smallest y and 180 is the bottom edge of the
        // plot.
        double top = 180;
        double bottom = 0;
        for (std::size_t at = trace.find('M'); at != std::string::npos;
             at = trace.find('M', at + 1)) {
            // A stroke such as M12 3V40 has its upper end between the space and the V and its
            // lower end after the V, where stod stops at the next M.
            const std::size_t space = trace.find(' ', at);
            const std::size_t v = trace.find('V', space);
            top = std::min(top, std::stod(trace.substr(space + 1, v - space - 1)));
            bottom = std::max(bottom, std::stod(trace.substr(v + 1)));
        }
        EXPECT_GE(top, 0.0);
        EXPECT_LE(bottom, 180.0);
        // The robust range ends exactly at values the samples reach, -10 and 10, so the trace has
        // to touch both edges. A trace that merely stays inside could be drawn at the wrong scale.
        if (std::string(c.scale) == "robust") {
            EXPECT_EQ(top, 0.0);
            EXPECT_EQ(bottom, 180.0);
        }
    }
}

TEST(View, TakesAWindowAndChannelsAsExportTakesThem) {
    TempDir dir;
    const std::string page =
        viewPage(dir, saveDay, 0, {"--start", "12:00", "--end", "12:10", "--channels", "2"});
    // Channel 1 is left out altogether, and channel 2 keeps its number in the ids instead of being
    // counted anew.
    EXPECT_EQ(count(page, R"(<svg class="plot")"), 1U);
    EXPECT_NE(page.find("<figure class=\"channel\" id=\"channel-2\""), std::string::npos);
    // The plots span the samples in the window; the figures are theirs.
    const std::int64_t from = kTen + 2 * 3600000;
    EXPECT_NE(page.find("<section id=\"plots\" data-start=\"" + std::to_string(from) +
                        "\" data-end=\"" + std::to_string(from + 600000) + "\""),
              std::string::npos);
    EXPECT_NE(page.find("<p class=\"window\">The samples of the window, from "
                        "2025-12-01T12:00:00.000Z to 2025-12-01T12:10:00.000Z (UTC); the tables "
                        "and findings are of the whole of the recordings.</p>"),
              std::string::npos);
    const std::string table = between(page, "<table class=\"figures\">", "</table>");
    EXPECT_NE(table.find("<caption>Channels in the window (counts)</caption>"), std::string::npos);
    // The pattern contains a bracket followed by a quote, which would end a plain raw string; the
    // delimiter re prevents that.
    EXPECT_EQ(matches(table, R"re(<tr><th><a href="#channel-([0-9])">)re"),
              (std::vector<std::string>{"2"}));
    // Ten minutes at 10 samples per second are 6000 samples, so the figures are those of the
    // window and not of the day.
    EXPECT_NE(table.find("<td>6000</td>"), std::string::npos);
    // The day's gaps lie outside: listed, and linked to no mark.
    const std::string findings = between(page, "<div class=\"findings\">", "</div>");
    EXPECT_EQ(count(findings, "<li class=\"gap\">gap of"), 3U);
    EXPECT_EQ(count(findings, "href="), 0U);
    // The page's command of a window's page is this one's without its window.
    EXPECT_NE(page.find("\"command\":\"rectool view a.rec --channels 2\""), std::string::npos);
}

TEST(View, RefusesAWindowAndChannelsAsExportRefusesThem) {
    TempDir dir;
    saveDay(dir.file("a.rec"));
    // A channel the recording lacks, a range that runs backwards, text that is no number or time,
    // an hour past the day, empty values and a window that ends before it starts.
    const std::vector<std::vector<std::string>> refused = {
        {"--channels", "3"}, {"--channels", "2-1"},
        {"--channels", "x"}, {"--channels="},
        {"--start", "soon"}, {"--end", "25:00"},
        {"--start="},        {"--start", "2025-12-01T12:00Z", "--end", "2025-12-01T11:00Z"},
    };
    for (const std::vector<std::string>& options : refused) {
        SCOPED_TRACE(testing::PrintToString(options));
        std::vector<std::string> view{"view", "a.rec", "-o", "page.html"};
        std::vector<std::string> exported{"export", "a.rec", "-o", "out.csv"};
        view.insert(view.end(), options.begin(), options.end());
        exported.insert(exported.end(), options.begin(), options.end());
        const RunResult page = runRectool(view, dir.path());
        const RunResult csv = runRectool(exported, dir.path());
        EXPECT_EQ(page.status, 1);
        EXPECT_EQ(csv.status, 1);
        EXPECT_FALSE(page.err.empty());
        // The two commands have to refuse in the same words, so a message that names its command
        // or is changed in one of them alone fails here.
        EXPECT_EQ(page.err, csv.err);
        EXPECT_FALSE(std::filesystem::exists(dir.file("page.html")));
    }
    // A day plot alone is no page without one.
    const RunResult both =
        runRectool({"view", "a.rec", "-o", "page.html", "--day-plot", "--no-day-plot"}, dir.path());
    EXPECT_EQ(both.status, 1);
    EXPECT_NE(both.err.find("--day-plot excludes --no-day-plot"), std::string::npos) << both.err;
    // A window without samples makes a page that says so, as export says so.
    const RunResult empty = runRectool(
        {"view", "a.rec", "-o", "page.html", "--start", "2025-12-05", "--end", "2025-12-06"},
        dir.path());
    // An empty window is no error: the status is 0, the note goes to the error output and the page
    // is still written.
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.err, "rectool: the window holds no samples\n");
    EXPECT_NE(readText(dir.file("page.html")).find("No samples in the window"), std::string::npos);
}

TEST(View, ADayPlotsLinesAreAQuarterHalfOrWholeHourByTheSpan) {
    struct Case {
        int hours;
        std::vector<std::string> options;
        std::int64_t lineMs;
    };
    // The line grows with the span, which keeps the lines few: 5 hours in quarters are 20 lines, 8
    // hours in halves 16 and 13 hours in whole ones 13. The last case shows that an option
    // overrides the choice made from the span.
    const Case cases[] = {{5, {}, 900000},
                          {8, {}, 1800000},
                          {13, {}, 3600000},
                          {5, {"--line-minutes", "60"}, 3600000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hours) + " hours");
        TempDir dir;
        Series().blocks(c.hours * 60, 600).save(dir.file("a.rec"));
        std::vector<std::string> args{"view", "a.rec", "-o", "page.html", "--day-plot"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(runRectool(args, dir.path()).status, 0);
        const std::string page = readText(dir.file("page.html"));
        EXPECT_NE(page.find("data-line-ms=\"" + std::to_string(c.lineMs) + "\""),
                  std::string::npos);
        // With --day-plot the page has the day plot alone, without the section of channel plots.
        EXPECT_EQ(page.find("<section id=\"plots\""), std::string::npos);
    }
    // The page of a recording of 6 hours or more has the section, linked
    // from the top, unless it is asked not to.
    for (const bool without : {false, true}) {
        TempDir dir;
        // 360 blocks of a minute are exactly 6 hours, the shortest recording that gets the section
        // without being asked.
        Series().blocks(360, 600).save(dir.file("a.rec"));
        std::vector<std::string> args{"view", "a.rec", "-o", "page.html"};
        if (without) {
            args.emplace_back("--no-day-plot");
        }
        ASSERT_EQ(runRectool(args, dir.path()).status, 0);
        const std::string page = readText(dir.file("page.html"));
        // Both sides are bools: the section has to be absent exactly when --no-day-plot was given.
        // The link to it follows the same rule, or it would lead nowhere.
        EXPECT_EQ(page.find("<section id=\"dayplot\"") == std::string::npos, without);
        EXPECT_EQ(page.find("<a href=\"#dayplot\">Day plot</a>") == std::string::npos, without);
    }
}

TEST(View, ATenMinuteWindowOfEightChannelsAtAThousandASecondHoldsEverySampleWithinItsBound) {
    TempDir dir;
    HeaderFields header;
    header.sampleRate = 1000;
    header.samplesPerSecond = 8000;
    header.numChannels = 8;
    // Blocks of 12 s: 10 minutes and a little either side.
    Series(kTen - 12000, header).blocks(52, 12000).save(dir.file("a.rec"));
    const RunResult run = runRectool(
        {"view", "a.rec", "--start", "10:00", "--end", "10:10", "-o", "page.html"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // 600 s of 1000 samples for 8 channels at 2 bytes are 9.6 MB, in base64 12.8 MB. That leaves
    // about 4 MB below the bound of 16 MiB for the rest of the page.
    const auto bytes = std::filesystem::file_size(dir.file("page.html"));
    EXPECT_LE(bytes, 16U << 20) << bytes;
    const std::string page = readText(dir.file("page.html"));
    // A single stretch that starts at 10:00 sharp: the samples on either side of the window are
    // cut off, and the borders between blocks don't split it.
    EXPECT_NE(
        page.find("\"everySample\":true,\"stretches\":[[" + std::to_string(kTen) + ",600000]]"),
        std::string::npos);
}

TEST(PageAxes, ValueTicksAreThreeToFiveRoundNumbers) {
    struct Case {
        // `min` and `max` are the samples' range given to valueScale; `low`, `high` and `step` are
        // the scale expected from it.
        std::int32_t min, max, low, high, step;
    };
    // A range of one value is widened by 1 either way. From 2 to 12 a step of 2 would give six
    // ticks and a step of 5 just two, so the scale is widened to 0 to 15 and has four. Where a
    // step already gives three to five ticks, as 20 does from 101 to 189, the range stays as it
    // is.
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
    // From just after 20:00 on day 1 to 01:00 on day 4. Days 2 and 3 have four ticks each and day
    // 4 has its midnight, which makes the nine.
    const std::vector<rectool::TimeTick> ticks =
        rectool::timeTicks(kDay1 + 20 * 3600000 + 1, kDay1 + 3 * 86400000 + 3600000);
    ASSERT_EQ(ticks.size(), 9U);  // every 6 hours, from 00:00 of day 2
    EXPECT_EQ(ticks[0].time, "00:00");
    EXPECT_EQ(ticks[0].date, "2025-12-02");
    EXPECT_EQ(ticks[1].time, "06:00");
    EXPECT_EQ(ticks[1].date, "");
    EXPECT_FALSE(ticks[1].midnight);
    // The fifth tick is the next midnight, which has a date of its own. The ticks between two
    // midnights leave theirs empty.
    EXPECT_EQ(ticks[4].date, "2025-12-03");
    EXPECT_TRUE(ticks[4].midnight);
    // Over 1.5 s the ticks need milliseconds, over 40 s seconds are enough. The tick at 10:00:40
    // falls on the end of the span, so the end is included.
    EXPECT_EQ(rectool::timeTicks(kTen, kTen + 1500).front().time, "10:00:00.000");
    EXPECT_EQ(rectool::timeTicks(kTen, kTen + 40000).back().time, "10:00:40");
    // Weeks from the first day, at midnight: dates.
    EXPECT_EQ(rectool::timeTicks(kTen, kTen + 20 * 86400000LL).front().time, "2025-12-08");
}

}  // namespace
