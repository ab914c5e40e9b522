// `rectool view` in a real browser, as a user would look at it: chromium
// renders the page of a day with three short gaps and each gap's mark is
// found in the pixels where it belongs; the page's DOM, once its script
// has run, holds a mark per finding, the legend and the axes; and a zoom
// dragged across a time axis, driven through puppeteer-core, narrows
// every channel to that stretch until a reset puts the page back.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "rec2txt/iso_time.h"
#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "rectool/support/view_recordings.h"
#include "support/text_file.h"

#ifdef RECTOOL_HAVE_ZLIB
#include "rectool/support/png_image.h"
#endif

namespace {

// Counts matches that do not overlap by walking a regex iterator to its end. The pattern is a
// regular expression, not plain text, so brackets, dots and bars in it have their special meaning.
std::size_t count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// The macro is a string literal set by the build. An empty one stands for no browser, and the
// tests then skip instead of failing.
bool haveChromium() {
    return !std::string(RECTOOL_CHROMIUM).empty();
}

// The options given by the caller come after the common ones. A browser that hangs is ended by
// timeout after 120 seconds, which gives a status other than 0 and so fails the caller's check.
RunResult runChromium(const TempDir& dir, const std::vector<std::string>& args) {
    // Headless, as root without the sandbox, and with no shared memory or
    // profile of the machine's.
    std::vector<std::string> all{
        "/usr/bin/timeout", "120",           RECTOOL_CHROMIUM,          "--headless",
        "--no-sandbox",     "--disable-gpu", "--disable-dev-shm-usage", "--hide-scrollbars"};
    // The profile lies in the test's own directory, so runs within one test share it and it goes
    // away with the directory.
    all.push_back("--user-data-dir=" + dir.file("chromium-profile"));
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(all, dir.path());
}

std::string makePage(const TempDir& dir, void (*save)(const std::string&), int status) {
    save(dir.file("a.rec"));
    const RunResult made = runRectool({"view", "a.rec", "-o", "page.html"}, dir.path());
    EXPECT_EQ(made.status, status) << made.err;
    return dir.file("page.html");
}

// 2 channels, two gaps, a damaged block and an alarm.
void saveEventful(const std::string& path) {
    BlockFields alarm;
    alarm.alarms[1] = 1;
    // The two shifts leave the two gaps counted on each plot, and the one damaged block gives the
    // single damage mark. The order matters: a shift moves the start of the blocks added after it.
    Series().block().shift(3000).block().damaged().block(20, alarm).shift(1500).block().save(path);
}

TEST(ViewInBrowser, ShowsOnePlotPerChannelAndOneMarkPerGap) {
    if (!haveChromium()) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    }
    TempDir dir;
    const std::string page = makePage(dir, saveEventful, 2);
    // An empty page, the yardstick for the size of the screenshot further down.
    writeText(dir.file("blank.html"), "<!DOCTYPE html><html><body></body></html>\n");

    // Its standard error is noisy: nothing is asserted on it.
    const RunResult dom = runChromium(dir, {"--dump-dom", "file://" + page});
    ASSERT_EQ(dom.status, 0);
    EXPECT_EQ(count(dom.out, R"(<svg class="plot")"), 2U);
    for (const char* channel : {"1", "2"}) {
        // Cuts one plot out of the DOM, from its opening tag to the next closing svg tag. This
        // holds as long as no svg is nested in a plot.
        const std::size_t from =
            dom.out.find(std::string("<svg class=\"plot\" data-channel=\"") + channel + "\"");
        ASSERT_NE(from, std::string::npos);
        const std::string plot = dom.out.substr(from, dom.out.find("</svg>", from) - from);
        // The marks the script draws on their exact times; those the page
        // came with are hidden under them.
        const std::size_t split = plot.find("<g class=\"live\">");
        ASSERT_NE(split, std::string::npos);
        // Both halves must hold the same counts: the marks before the live group and those the
        // script put into it. Counting the whole plot at once would give 4 gaps and could not tell
        // a missing mark in one half from a doubled one in the other.
        for (const std::string& marks : {plot.substr(0, split), plot.substr(split)}) {
            EXPECT_EQ(count(marks, R"(<rect class="gap")"), 2U) << "channel " << channel;
            EXPECT_EQ(count(marks, R"(<rect class="damage")"), 1U) << "channel " << channel;
        }
    }
    // The script ran: it shows the zoom's controls and says what is in view.
    EXPECT_EQ(count(dom.out, R"(<p class="zoombar">)"), 1U);
    // The pattern takes digits only up to the closing quote, so a view start that is missing,
    // negative or fractional is not counted.
    EXPECT_EQ(count(dom.out, R"(data-view-start="[0-9]+")"), 1U);

    // A screenshot of the page holds far more than one of a blank page.
    for (const char* name : {"page", "blank"}) {
        // The name picks both the page and its image. The screenshot's path is relative and lands
        // in the test's directory, where the browser is run; both shots use one window size so
        // that their file sizes can be compared.
        const RunResult shot = runChromium(
            dir, {"--window-size=1200,900", std::string("--screenshot=") + name + ".png",
                  "file://" + dir.file(std::string(name) + ".html")});
        ASSERT_EQ(shot.status, 0) << name;
    }
    const auto pageBytes = std::filesystem::file_size(dir.file("page.png"));
    const auto blankBytes = std::filesystem::file_size(dir.file("blank.png"));
    // PNG packs an even surface into very few bytes, so a page that failed to draw would come out
    // near the blank one's size. The factor of 10 leaves room for changes of layout.
    EXPECT_GT(pageBytes, 10 * blankBytes) << pageBytes << " against " << blankBytes;
}

TEST(ViewInBrowser, TheDomOfAFieldRecordingHoldsAMarkPerFindingALegendAndDatedAxes) {
    if (!haveChromium()) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    }
    TempDir dir;
    const std::string page = makePage(dir, saveField, 2);
    const RunResult dom = runChromium(dir, {"--dump-dom", "file://" + page});
    ASSERT_EQ(dom.status, 0);
    const std::string& html = dom.out;
    // The marks drawn by the script, each once on each plot: their rects
    // have their times.
    EXPECT_EQ(count(html, R"(<rect class="gap" data-from)"), 2U);  // 1 on each plot
    // Asking for data-from right after the class leaves out the marks the page came with, which
    // would otherwise double the counts. Two matches are one for each of the two channels.
    EXPECT_EQ(count(html, R"(<rect class="overlap" data-from)"), 2U);
    EXPECT_EQ(count(html, R"(<rect class="damage" data-from)"), 2U);
    // One match in the whole page, not one per plot: the alarm is marked on a single channel.
    EXPECT_EQ(count(html, R"(<rect class="alarm" data-from)"), 1U);
    // The raw string needs the delimiter re here, because the pattern itself contains a closing
    // bracket followed by a quote, which would end a plain raw string.
    EXPECT_EQ(count(html, R"re(<rect class="clip (high|low)" data-from)re"), 2U);
    EXPECT_EQ(count(html, R"(<rect class="state bit0" data-from)"), 2U);
    EXPECT_EQ(count(html, R"(<p class="legend">)"), 1U);
    // Each value axis must hold 3 to 5 whole numbers and nothing else between its group's tags; a
    // label with a fraction would break the match.
    EXPECT_EQ(count(html, R"(<g class="yticks">(<text[^>]*>-?[0-9]+</text>){3,5}</g>)"), 2U);
    EXPECT_EQ(
        count(
            html,
            R"(<span class="tick midnight" data-at="1764633600000"[^>]*>00:00<br><b>2025-12-02</b>)"),
        2U);
    // The tick's time is in milliseconds since 1970: 1764622800000 is 21:00 UTC on 2025-12-01,
    // three hours (10800000 ms) before the midnight tick checked above. Both carry the date under
    // the hour, but only the midnight one has the extra class.
    EXPECT_EQ(
        count(html,
              R"(<span class="tick" data-at="1764622800000"[^>]*>21:00<br><b>2025-12-01</b>)"),
        2U);
}

#ifdef RECTOOL_HAVE_ZLIB
using Rgb = std::array<std::uint8_t, 3>;
// The pixel searches below compare colours exactly, so this and the gap's colour must equal what
// the page draws. If the page's style changes without them, the frame or the gaps are simply not
// found.
constexpr Rgb kFrame{0xb0, 0xb0, 0xb0};
constexpr Rgb kGap{0x6f, 0x6f, 0x6f};

// Columns and rows of the border itself, all inclusive, so the content lies strictly between left
// and right. A value of -1 means that no border was found, which callers check on left before
// using the rest.
struct Frame {
    std::int32_t left = -1;
    std::int32_t right = -1;
    std::int32_t top = -1;
    std::int32_t bottom = -1;
};

// The first plot's border: the topmost columns of its colour at least
// 150 px tall.
Frame firstPlotFrame(const PngImage& image) {
    // Goes through the columns from left to right and looks down each for a tall unbroken run of
    // the border's colour. The first such column gives the left edge, and every later one that
    // starts no lower moves the right edge on, so the last one found is the right border. Plots
    // further down start lower and are passed over.
    Frame frame;
    for (std::int32_t x = 0; x < image.width; ++x) {
        for (std::int32_t y = 0; y < image.height; ++y) {
            std::int32_t run = 0;
            while (y + run < image.height && image.at(x, y + run) == kFrame) {
                ++run;
            }
            // The height of 150 px keeps out horizontal borders and small boxes of the same
            // colour, which make only short vertical runs. Equality must be allowed for the top,
            // as the left and right borders start on the same row.
            if (run >= 150 && (frame.top < 0 || y <= frame.top)) {
                if (frame.left < 0) {
                    frame.left = x;
                }
                frame.right = x;
                frame.top = y;
                // Inclusive: a run of 200 px from row 100 ends on row 299.
                frame.bottom = y + run - 1;
                break;
            }
            // Skips the run just measured; the loop's own step then passes the pixel that ended
            // it, which is known not to match. A run of 3 from row 10 puts y at 13, and the search
            // goes on at row 14.
            y += run;
        }
    }
    return frame;
}

// The runs of the gap's colour along a row, as [first, last] columns.
std::vector<std::pair<std::int32_t, std::int32_t>> gapRuns(const PngImage& image, const Frame& f,
                                                           std::int32_t y) {
    // Looks only between the borders, and a run that touches the right border ends one column
    // before it. The result is in order from left to right, which lets the caller pair the runs
    // with the gaps by index.
    std::vector<std::pair<std::int32_t, std::int32_t>> runs;
    for (std::int32_t x = f.left + 1; x < f.right; ++x) {
        if (image.at(x, y) != kGap) {
            continue;
        }
        std::int32_t last = x;
        while (last + 1 < f.right && image.at(last + 1, y) == kGap) {
            ++last;
        }
        runs.emplace_back(x, last);
        // The loop's step moves on to the column after the run, so no run is reported twice.
        x = last;
    }
    return runs;
}

// Takes a screenshot of the given size and compares the gap-coloured runs in the first plot with
// where the gaps' times fall. An ASSERT that fails here ends this helper only; the calling test
// goes on with its next window size.
void expectEveryGapInThePixels(const TempDir& dir, const std::string& page, int width, int height) {
    SCOPED_TRACE("window " + std::to_string(width) + "x" + std::to_string(height));
    const std::string shot = "day-" + std::to_string(width) + ".png";
    // A scale factor of 1 makes one CSS pixel one pixel of the image, which the width check and
    // the limits in pixels below rely on.
    ASSERT_EQ(runChromium(
                  dir, {"--window-size=" + std::to_string(width) + "," + std::to_string(height),
                        "--force-device-scale-factor=1", "--screenshot=" + shot, "file://" + page})
                  .status,
              0);
    const PngImage image = readPng(dir.file(shot));
    ASSERT_EQ(image.width, width);
    const Frame frame = firstPlotFrame(image);
    ASSERT_GE(frame.left, 0) << "no plot in the screenshot";
    ASSERT_GT(frame.right - frame.left, width / 2);
    // The content inside the border spans the recording.
    const double inner = frame.right - frame.left - 1;
    // Maps a time linearly onto the columns: kTen falls on the first column inside the border and
    // kDayEnd on the right border itself.
    const auto xOf = [&](std::int64_t t) {
        return frame.left + 1 +
               inner * static_cast<double>(t - kTen) / static_cast<double>(kDayEnd - kTen);
    };
    // Three rows, near the top, in the middle and near the bottom, since a gap's mark must run
    // over the full height of the plot. The 20 px keep clear of the border.
    for (const std::int32_t y :
         {frame.top + 20, (frame.top + frame.bottom) / 2, frame.bottom - 20}) {
        const auto runs = gapRuns(image, frame, y);
        // The counts must agree before the runs are indexed together with the gaps; a run split by
        // something drawn over it would fail here too.
        ASSERT_EQ(runs.size(), std::size(kDayGaps)) << "row " << y;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const double from = xOf(kDayGaps[i].start);
            const double to = xOf(kDayGaps[i].start + kDayGaps[i].ms);
            // The mark has a least width: over a day on about 1200 px, a gap of 30 s would cover
            // only 0.4 px and vanish. The checks after this one want the run to cover the gap's
            // true extent, to half a pixel, and to reach no more than 4 px beyond it on either
            // side.
            EXPECT_GE(runs[i].second - runs[i].first + 1, 3) << "gap " << i << ", row " << y;
            EXPECT_LE(runs[i].first, from + 0.5) << "gap " << i << ", row " << y;
            EXPECT_GE(runs[i].second, to - 0.5) << "gap " << i << ", row " << y;
            EXPECT_GE(runs[i].first, from - 4) << "gap " << i << ", row " << y;
            EXPECT_LE(runs[i].second, to + 4) << "gap " << i << ", row " << y;
        }
    }
}

TEST(ViewInBrowser, EveryShortGapOfADayShowsInThePixelsWhereItLies) {
    if (!haveChromium()) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    }
    TempDir dir;
    const std::string page = makePage(dir, saveDay, 0);
    expectEveryGapInThePixels(dir, page, 1400, 900);
    expectEveryGapInThePixels(dir, page, 800, 1400);
}

// Matched exactly, like the colours of the border and the gaps.
constexpr Rgb kCover{0x3d, 0x9c, 0x5a};

// Three recordings of two hours each from 10:00, the third after a gap of
// three hours: a.rec, b.rec, c.rec, 9 hours in all.
constexpr std::int64_t kHour = 3600000;
void saveHours(const TempDir& dir) {
    Series(kTen).blocks(120, 600).save(dir.file("a.rec"));
    Series(kTen + 2 * kHour).blocks(120, 600).save(dir.file("b.rec"));
    Series(kTen + 7 * kHour).blocks(120, 600).save(dir.file("c.rec"));
}

TEST(ViewInBrowser, EachCoverageBarShowsItsRecordingAboveThePlotsWhereItLies) {
    if (!haveChromium()) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    }
    TempDir dir;
    saveHours(dir);
    // The recordings are named out of order, c first, yet the bars are expected in order of time
    // below. The page therefore has to sort them itself.
    ASSERT_EQ(runRectool({"view", "c.rec", "a.rec", "b.rec", "-o", "page.html"}, dir.path()).status,
              0);
    ASSERT_EQ(runChromium(dir, {"--window-size=1400,1400", "--force-device-scale-factor=1",
                                "--screenshot=bars.png", "file://" + dir.file("page.html")})
                  .status,
              0);
    const PngImage image = readPng(dir.file("bars.png"));
    const Frame frame = firstPlotFrame(image);
    ASSERT_GE(frame.left, 0) << "no plot in the screenshot";
    // The bars: bands of rows above the plots with the covered colour.
    std::vector<std::int32_t> bands;  // their top rows
    // Starts at -2 so that a band in row 0 would count: 0 is greater than -2 + 1, but not than -1
    // + 1.
    std::int32_t lastCovered = -2;
    for (std::int32_t y = 0; y < frame.top; ++y) {
        bool covered = false;
        for (std::int32_t x = frame.left; x <= frame.right && !covered; ++x) {
            covered = image.at(x, y) == kCover;
        }
        // A covered row opens a new band only if the row above it was not covered; otherwise it
        // belongs to the band already listed.
        if (covered && y > lastCovered + 1) {
            bands.push_back(y);
        }
        lastCovered = covered ? y : lastCovered;
    }
    // Checked before the loop, which uses a band's number as the index into the expected
    // stretches.
    ASSERT_EQ(bands.size(), 4U) << "the timeline's bar and one per recording";
    const double inner = frame.right - frame.left - 1;
    // The axis covers 9 hours from 10:00. With 900 columns inside the border, hour 4 falls 400
    // columns after the first.
    const auto xOf = [&](double hours) { return frame.left + 1 + inner * hours / 9; };
    // Where each bar is covered, in hours: the timeline's, then a, b and c.
    const std::vector<std::vector<std::pair<double, double>>> expected = {
        {{0, 4}, {7, 9}}, {{0, 2}}, {{2, 4}}, {{7, 9}}};
    for (std::size_t b = 0; b < bands.size(); ++b) {
        SCOPED_TRACE("bar " + std::to_string(b));
        // Reads the bar 4 rows below its top edge, inside the band and not on its first row.
        const std::int32_t y = bands[b] + 4;
        std::vector<std::pair<std::int32_t, std::int32_t>> runs;
        for (std::int32_t x = frame.left; x <= frame.right; ++x) {
            if (image.at(x, y) != kCover) {
                continue;
            }
            std::int32_t last = x;
            while (last + 1 <= frame.right && image.at(last + 1, y) == kCover) {
                ++last;
            }
            runs.emplace_back(x, last);
            x = last;
        }
        ASSERT_EQ(runs.size(), expected[b].size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // The stroke of a gap next to it may cover a few pixels of its edge.
            EXPECT_NEAR(runs[i].first, xOf(expected[b][i].first), 4) << "run " << i;
            EXPECT_NEAR(runs[i].second, xOf(expected[b][i].second), 4) << "run " << i;
        }
    }
}
#endif

// Why a test that drives the page through puppeteer-core cannot run; empty
// when it can.
std::string whyNoPuppeteer() {
    // Checks the browser, then node, then the package, and names the first that is missing. For
    // the package it looks only for its package.json in the directory the build installs into.
    if (!haveChromium()) {
        return "chromium is not installed (Debian package chromium)";
    }
    if (std::string(RECTOOL_NODE).empty()) {
        return "node and npm are not installed (Debian packages nodejs and npm)";
    }
    const std::filesystem::path puppeteer =
        std::filesystem::path(RECTOOL_PUPPETEER_DIR) / "node_modules" / "puppeteer-core";
    if (!std::filesystem::exists(puppeteer / "package.json")) {
        // The macros are joined to the text as adjacent string literals, so they must stay
        // literals and cannot become variables.
        return "puppeteer-core " RECTOOL_PUPPETEER_VERSION
               " could not be installed from the npm registry into " RECTOOL_PUPPETEER_DIR;
    }
    return {};
}

// A macro and not a function because GTEST_SKIP returns from the function it stands in: in a
// helper it would leave the helper, and the test's body would go on.
#define SKIP_WITHOUT_PUPPETEER()                                  \
    if (const std::string why = whyNoPuppeteer(); !why.empty()) { \
        GTEST_SKIP() << why;                                      \
    }

// What the page showed in a scenario of view_zoom.cjs; no script errors.
nlohmann::json drive(const TempDir& dir, const std::string& scenario, const std::string& page,
                     const std::vector<std::string>& args = {}) {
    // The script takes its arguments by position: scenario, browser, page, puppeteer's directory,
    // then whatever the scenario itself needs. The whole run has 170 seconds.
    std::vector<std::string> all{
        "/usr/bin/timeout", "170", RECTOOL_NODE,         RECTOOL_ZOOM_SCRIPT, scenario,
        RECTOOL_CHROMIUM,   page,  RECTOOL_PUPPETEER_DIR};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult run = runProgram(all, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // After a failed run the output may not be JSON, and parse would throw. The failure has been
    // recorded above with the script's standard error.
    if (run.status != 0) {
        return nlohmann::json::object();
    }
    const nlohmann::json out = nlohmann::json::parse(run.out);
    // Errors collected from the page fail the test but do not hold back the result, so the
    // caller's own checks still run and show what the page did.
    EXPECT_TRUE(out["errors"].empty()) << out["errors"].dump();
    return out["seen"];
}

// Like makePage, but with further options of the view command added after the output's name, such
// as a time window or the day plot.
std::string viewWith(const TempDir& dir, void (*save)(const std::string&),
                     const std::vector<std::string>& options, int status = 0) {
    save(dir.file("a.rec"));
    std::vector<std::string> args{"view", "a.rec", "-o", "page.html"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult made = runRectool(args, dir.path());
    EXPECT_EQ(made.status, status) << made.err;
    return dir.file("page.html");
}

TEST(ViewInBrowser, ADragAcrossATimeAxisZoomsEveryChannelAndAResetRestoresThem) {
    SKIP_WITHOUT_PUPPETEER();
    TempDir dir;
    const nlohmann::json seen = drive(dir, "drag", makePage(dir, saveDay, 0));
    const nlohmann::json& before = seen["before"];
    const nlohmann::json& zoomed = seen["zoomed"];
    const std::int64_t start = before["start"];
    const std::int64_t end = before["end"];
    EXPECT_EQ(start, kTen);
    EXPECT_EQ(end, kDayEnd);
    EXPECT_EQ(before["viewStart"], start);
    EXPECT_EQ(before["viewEnd"], end);
    EXPECT_EQ(before["detail"], "overview");
    EXPECT_TRUE(before["resetDisabled"].get<bool>());

    // A quarter to a half of the width: 16:00 to 22:00, about.
    const double span = static_cast<double>(end - start);
    const double viewStart = zoomed["viewStart"];
    const double viewEnd = zoomed["viewEnd"];
    // The limit is a 400th of the recording's span, about three and a half minutes of a day, as
    // the pointer stops on whole pixels and cannot hit the quarter exactly.
    EXPECT_NEAR(viewStart, static_cast<double>(start) + span / 4, span / 400);
    EXPECT_NEAR(viewEnd, static_cast<double>(start) + span / 2, span / 400);
    EXPECT_FALSE(zoomed["resetDisabled"].get<bool>());
    // More samples than pixels: an envelope, drawn from the samples the
    // page holds; the spectrograms computed from them too.
    EXPECT_EQ(zoomed["detail"], "envelope");
    EXPECT_EQ(zoomed["spectrogramShows"], nlohmann::json({"samples", "samples"}));
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c + 1));
        EXPECT_NE(zoomed["traces"][c], before["traces"][c]);
        const nlohmann::json& ticks = zoomed["ticks"][c];
        ASSERT_GE(ticks.size(), 3U);
        for (const nlohmann::json& tick : ticks) {
            EXPECT_GE(tick["at"].get<double>(), viewStart);
            EXPECT_LE(tick["at"].get<double>(), viewEnd);
        }
        // The recording lasts 24 h 2 min 35 s, so its quarter lies 6 h 39 s after 10:00, at
        // 16:00:39. The tick of 16:00 is just outside the view and 17:00 is the first, which
        // therefore carries the date.
        EXPECT_EQ(ticks[0]["text"], "17:00\n2025-12-01");
        EXPECT_NE(zoomed["ticks"][c], before["ticks"][c]);
        // The 30 s gap at 21:40 parts the trace.
        EXPECT_GE(zoomed["traceParts"][c].get<int>(), 2);
        EXPECT_GE(zoomed["valueTicks"][c].size(), 3U);
        EXPECT_LE(zoomed["valueTicks"][c].size(), 5U);
    }
    // The button, and a double-click, put back the page as it came.
    for (const char* step : {"reset", "doubleClicked"}) {
        // Each state is compared field by field with the one before the drag, so a reset that
        // restores the view but leaves an old trace, tick or label behind is caught and named.
        SCOPED_TRACE(step);
        const nlohmann::json& back = seen[step];
        for (const char* field : {"viewStart", "viewEnd", "traces", "ticks", "valueTicks",
                                  "traceParts", "resetDisabled", "detail", "spectrogramShows"}) {
            EXPECT_EQ(back[field], before[field]) << field;
        }
    }
    // The same view must give the same paths as the first time, whatever was drawn in between.
    EXPECT_EQ(seen["again"]["traces"], zoomed["traces"]);
}

TEST(ViewInBrowser, ZoomingThePlotsOfATimelineZoomsItsCoverageBars) {
    SKIP_WITHOUT_PUPPETEER();
    TempDir dir;
    Series(kTen).blocks(120, 600).save(dir.file("a.rec"));
    Series(kTen + 7200000).blocks(120, 600).save(dir.file("b.rec"));
    ASSERT_EQ(runRectool({"view", "a.rec", "b.rec", "-o", "page.html"}, dir.path()).status, 0);
    const nlohmann::json seen = drive(dir, "drag", dir.file("page.html"));
    for (const char* step : {"before", "zoomed", "reset", "doubleClicked"}) {
        SCOPED_TRACE(step);
        const nlohmann::json& state = seen[step];
        // The bars span the plots' view: x and width in the plots' 2000 units.
        const double total = state["end"].get<double>() - state["start"].get<double>();
        // In the first state this gives x 0 and width 2000. A view from a quarter to a half of the
        // span gives x 500 and width 500.
        const double x =
            2000 * (state["viewStart"].get<double>() - state["start"].get<double>()) / total;
        const double width =
            2000 * (state["viewEnd"].get<double>() - state["viewStart"].get<double>()) / total;
        // The timeline's bar and one for each of the two recordings.
        ASSERT_EQ(state["barViewBoxes"].size(), 3U);
        for (const nlohmann::json& box : state["barViewBoxes"]) {
            // A view box is four numbers, x, y, width and height. The y is read only to get to the
            // width.
            std::istringstream numbers(box.get<std::string>());
            double bx = 0;
            double by = 0;
            double bw = 0;
            numbers >> bx >> by >> bw;
            EXPECT_NEAR(bx, x, 1e-6);
            EXPECT_NEAR(bw, width, 1e-6);
        }
        EXPECT_EQ(state["barTicks"], state["ticks"][0]);
    }
    // Without this, bars that never moved would be compared only with the numbers above; together
    // with the next line it shows that they changed and came back.
    EXPECT_NE(seen["zoomed"]["barViewBoxes"], seen["before"]["barViewBoxes"]);
    EXPECT_EQ(seen["reset"]["barViewBoxes"], seen["before"]["barViewBoxes"]);
}

// The points of an SVG path of M and L commands, in order.
std::vector<std::pair<double, double>> pathPoints(const std::string& d) {
    // Takes each M or L with its two plain numbers parted by one space: "M0 5L10 7.5" gives (0, 5)
    // and (10, 7.5). Other commands and numbers with an exponent are not understood.
    std::vector<std::pair<double, double>> points;
    const std::regex point(R"([ML]([-0-9.]+) ([-0-9.]+))");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), point); it != std::sregex_iterator();
         ++it) {
        points.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
    }
    return points;
}

TEST(ViewInBrowser, OnAPageOfTenMinutesZoomReachesSingleSamplesAndTheReadoutNamesThem) {
    SKIP_WITHOUT_PUPPETEER();
    TempDir dir;
    // Ten minutes of the day's first stretch: every sample is on the page.
    const std::string page = viewWith(dir, saveDay, {"--start", "12:00", "--end", "12:10"});
    // This flag separates a page that can be zoomed to single samples from one that holds only a
    // coarser level.
    EXPECT_NE(readText(page).find("\"everySample\":true"), std::string::npos);
    const nlohmann::json seen = drive(dir, "samples", page);
    const nlohmann::json& steps = seen["steps"];
    ASSERT_GE(steps.size(), 3U);
    EXPECT_EQ(steps[0]["viewStart"], kTen + 2 * 3600000);
    EXPECT_EQ(steps[0]["viewEnd"], kTen + 2 * 3600000 + 600000);
    // It zooms down to 8 samples, a line through them.
    const nlohmann::json& last = seen["last"];
    EXPECT_EQ(last["detail"], "samples");
    // 8 samples at 100 ms each.
    EXPECT_NEAR(last["viewEnd"].get<double>() - last["viewStart"].get<double>(), 800, 1e-6);
    EXPECT_EQ(last["traceClasses"][0], "trace line");
    const nlohmann::json& readouts = seen["readouts"];
    // One readout for each sample in view.
    ASSERT_EQ(readouts.size(), 8U);
    const auto points = pathPoints(last["traces"][0].get<std::string>());
    const double a = last["viewStart"];
    const double b = last["viewEnd"];
    for (const nlohmann::json& readout : readouts) {
        const std::int64_t at = readout["at"];
        // Samples are 100 ms apart and the first gap comes only at 15:00, so until then the time
        // since kTen gives the sample's number directly: 12:00:00 is number 72000.
        const std::int64_t index = (at - kTen) / 100;
        // The pointer on a sample reads its time and its value.
        EXPECT_EQ(readout["text"],
                  rec2txt::isoTime(at) + "  sample " + std::to_string(Series::valueOf(index, 1)));
        // And the line passes through it.
        const double x = 2000 * (static_cast<double>(at) - a) / (b - a);
        // Samples lie 2000 / 8 = 250 units apart here, so a match within 0.01 can only be the
        // sample's own point, and exactly one must be there.
        EXPECT_EQ(std::count_if(points.begin(), points.end(),
                                [&](const auto& p) { return std::abs(p.first - x) < 0.01; }),
                  1)
            << at;
    }
}

TEST(ViewInBrowser, TheFullScaleMarkStartsAtItsFirstSampleAtEveryZoomStep) {
    SKIP_WITHOUT_PUPPETEER();
    TempDir dir;
    const std::string page = viewWith(dir, saveField, {}, 2);
    const nlohmann::json seen = drive(dir, "clip", page, {std::to_string(kFieldFullScale)});
    const nlohmann::json& steps = seen["steps"];
    ASSERT_EQ(steps.size(), 8U);
    for (const nlohmann::json& step : steps) {
        const double a = step["viewStart"];
        const double b = step["viewEnd"];
        SCOPED_TRACE("view of " + std::to_string(b - a) + " ms");
        ASSERT_TRUE(step["mark"].is_object());
        // The plot's box includes a border of one pixel on each side: 2 come off the width, and
        // the content starts 1 after the left edge.
        const double inner = step["plotWidth"].get<double>() - 2;
        const double x = step["plotLeft"].get<double>() + 1 +
                         inner * (static_cast<double>(kFieldFullScale) - a) / (b - a);
        EXPECT_NEAR(step["mark"]["left"].get<double>(), x, 1.0);
        // The least width again, with a little slack for floating point. Three samples in a view
        // of hours would otherwise be far thinner than a pixel.
        EXPECT_GE(step["mark"]["width"].get<double>(), 3.0 - 1e-6);
        // The end named in the title is exclusive: samples at 0, 100 and 200 ms end at 300.
        EXPECT_NE(step["mark"]["title"].get<std::string>().find(
                      "3 samples at full scale (32767), from " + rec2txt::isoTime(kFieldFullScale) +
                      " to " + rec2txt::isoTime(kFieldFullScale + 300)),
                  std::string::npos);
    }
    // The steps narrow down to a few seconds.
    EXPECT_LT(steps.back()["viewEnd"].get<double>() - steps.back()["viewStart"].get<double>(),
              60000);
}

TEST(ViewInBrowser, TheDayPlotHasALineAnHourLabelledAndItsGapsOnTheirLines) {
    SKIP_WITHOUT_PUPPETEER();
    TempDir dir;
    const nlohmann::json seen = drive(dir, "dayplot", makePage(dir, saveDay, 0));
    // 10:00 to 10:02:35 the next day: 25 lines of an hour from 10:00.
    EXPECT_EQ(seen["lines"], 25);
    // The last 2 min 35 s need a line of their own, the 25th.
    EXPECT_EQ(seen["lineMs"], 3600000);
    EXPECT_EQ(seen["first"], kTen);
    ASSERT_EQ(seen["figures"].size(), 2U);
    for (const nlohmann::json& figure : seen["figures"]) {
        SCOPED_TRACE("channel " + figure["channel"].dump());
        std::vector<std::string> labels;
        for (const nlohmann::json& label : figure["labels"]) {
            // Positions are counted in lines from the top of the plot, so the label of line i must
            // sit at exactly i.
            EXPECT_EQ(label["top"].get<double>(), static_cast<double>(labels.size()));
            labels.push_back(label["text"]);
        }
        ASSERT_EQ(labels.size(), 25U);
        EXPECT_EQ(labels[0], "10:00 2025-12-01");
        EXPECT_EQ(labels[1], "11:00");
        EXPECT_EQ(labels[13], "23:00");
        EXPECT_EQ(labels[14], "00:00 2025-12-02");
        EXPECT_EQ(labels[24], "10:00");
        // Every line holds its trace.
        for (std::size_t i = 0; i < 25; ++i) {
            EXPECT_GT(figure["perLine"][i].get<int>(), 0) << "line " << i;
        }
        // 15:00, 21:40:05 and 04:20:35: the gaps on lines 5, 11 and 18.
        std::vector<int> gaps;
        for (const nlohmann::json& mark : figure["marks"]) {
            if (mark["cls"] == "gap") {
                gaps.push_back(mark["line"]);
            }
        }
        EXPECT_EQ(gaps, (std::vector<int>{5, 11, 18}));
    }
}

TEST(ViewInBrowser, APageOfTheDayPlotAloneTakesItsLinesMinutes) {
    SKIP_WITHOUT_PUPPETEER();
    TempDir dir;
    const std::string page = viewWith(dir, saveDay, {"--day-plot", "--line-minutes", "15"});
    const std::string html = readText(page);
    // With the day plot alone, the plots and the table of blocks are left out of the page
    // altogether, not just hidden.
    EXPECT_EQ(html.find("<section id=\"plots\""), std::string::npos);
    EXPECT_EQ(html.find("<section id=\"blocks\""), std::string::npos);
    const nlohmann::json seen = drive(dir, "dayplot", page);
    // 96 quarters of an hour for the day and one more line for the last 2 min 35 s.
    EXPECT_EQ(seen["lines"], 97);
    EXPECT_EQ(seen["lineMs"], 900000);
    const nlohmann::json& labels = seen["figures"][0]["labels"];
    ASSERT_EQ(labels.size(), 97U);
    EXPECT_EQ(labels[0]["text"], "10:00 2025-12-01");
    EXPECT_EQ(labels[1]["text"], "10:15");
    // 56 lines of 15 minutes are 14 hours, which from 10:00 is midnight.
    EXPECT_EQ(labels[56]["text"], "00:00 2025-12-02");
}

// Seven hours of zeros at 10 per second, but for one sample far out at
// 13:30:00.
void saveSpike(const std::string& path) {
    Series series(kTen);
    for (int b = 0; b < 420; ++b) {
        // 1200 values are 600 samples for each of two channels, one minute a block. So 420 blocks
        // make the seven hours, and block 210 begins at 13:30.
        std::vector<std::int16_t> samples(1200, 0);
        samples[0] = b == 210 ? 30000 : 0;
        series.samples(samples);
    }
    series.save(path);
}

TEST(ViewInBrowser, ADayPlotTraceReachesAtMostOneLineIntoItsNeighbours) {
    SKIP_WITHOUT_PUPPETEER();
    TempDir dir;
    const std::int64_t spike = kTen + 210 * 60000;
    const nlohmann::json seen =
        drive(dir, "dayplot", viewWith(dir, saveSpike, {}), {std::to_string(spike)});
    // 7 hours: lines of 30 minutes, the spike at the start of line 7; the
    // trace of a line of zeros along its middle, and the spike's cut off
    // one line above its own.
    EXPECT_EQ(seen["lineMs"], 1800000);
    const nlohmann::json& column = seen["figures"][0]["columns"][0];
    // The spike is 210 minutes after the start, and 210 / 30 is 7.
    EXPECT_EQ(column["line"], 7);
    const nlohmann::json* through = nullptr;
    for (const nlohmann::json& run : column["runs"]) {
        if (run["top"].get<double>() <= 7.5 && run["bottom"].get<double>() >= 7.5) {
            through = &run;
        }
    }
    ASSERT_NE(through, nullptr) << column.dump();
    EXPECT_NEAR((*through)["top"].get<double>(), 6.0, 0.05) << column.dump();
    EXPECT_LT((*through)["bottom"].get<double>(), 7.6) << column.dump();
}

TEST(ViewInBrowser, TheSpectrogramHasItsAxesAndLeavesItsGapsBlank) {
    SKIP_WITHOUT_PUPPETEER();
    TempDir dir;
    const std::int64_t inGap = kDay1 + 22 * 3600000 + 300000;  // 22:05, in the gap of 10 minutes
    // 21:30, outside the gap. The two times are passed in this order, and the opacities come back
    // in the same one.
    const std::int64_t covered = kDay1 + 21 * 3600000 + 1800000;
    const nlohmann::json seen = drive(dir, "spectrogram", viewWith(dir, saveField, {}, 2),
                                      {std::to_string(inGap), std::to_string(covered)});
    ASSERT_EQ(seen.size(), 2U);
    for (const nlohmann::json& row : seen) {
        SCOPED_TRACE("channel " + row["channel"].dump());
        // 10 per second over 4 hours: windows of 256 samples, a log axis
        // from 0.039 Hz to Nyquist's 5 Hz, labelled at its decades.
        EXPECT_EQ(row["unit"], "Hz");
        // The powers of ten between 0.039 and 5 are 0.1 and 1. The lowest frequency is 10 / 256
        // Hz, and a window lasts 256 / 10 = 25.6 s.
        EXPECT_EQ(row["hertz"], nlohmann::json({"0.1", "1"}));
        const std::string info = row["info"];
        EXPECT_NE(
            info.find(" dB of counts²/Hz; windows of 256 samples (25.6 s), 0.0390625 to 5 Hz; "
                      "the whole span"),
            std::string::npos)
            << info;
        // Fully transparent in the gap, fully opaque where there are samples: a gap must not look
        // like a quiet stretch.
        EXPECT_EQ(row["alphas"][0], 0.0);
        EXPECT_EQ(row["alphas"][1], 1.0);
    }
}

TEST(ViewInBrowser, AtEightHundredPixelsNoColumnOfATableIsCut) {
    SKIP_WITHOUT_PUPPETEER();
    TempDir one;
    const nlohmann::json page = drive(one, "narrow", viewWith(one, saveField, {}, 2));
    EXPECT_EQ(page["cut"], nlohmann::json::array()) << page["cut"].dump();
    EXPECT_LE(page["pageWidth"].get<int>(), 800);
    // Keeps the check on cut columns from passing just because the page had no tables to look at.
    EXPECT_GE(page["tables"].get<int>(), 4);
    TempDir several;
    // The page of several recordings is laid out differently from that of one, so it is checked as
    // well, in a directory of its own since both use the names a.rec and page.html.
    saveHours(several);
    ASSERT_EQ(
        runRectool({"view", "a.rec", "b.rec", "c.rec", "-o", "page.html"}, several.path()).status,
        0);
    const nlohmann::json timeline = drive(several, "narrow", several.file("page.html"));
    EXPECT_EQ(timeline["cut"], nlohmann::json::array()) << timeline["cut"].dump();
    EXPECT_LE(timeline["pageWidth"].get<int>(), 800);
}

#ifdef RECTOOL_DAY_GENERATOR
TEST(ViewInBrowser,
     TheDayOfEightChannelsStaysWithinItsBoundAndItsFinestLevelGivesTheWindowsCommand) {
    SKIP_WITHOUT_PUPPETEER();
    TempDir dir;
    ASSERT_EQ(runProgram({RECTOOL_DAY_GENERATOR, "day.rec", "24"}, dir.path()).status, 0);
    ASSERT_EQ(runRectool({"view", "day.rec", "-o", "page.html"}, dir.path()).status, 0);
    const auto bytes = std::filesystem::file_size(dir.file("page.html"));
    // 8 << 20 is 8388608 bytes, 8 MiB.
    EXPECT_LE(bytes, 8U << 20) << bytes;
    const nlohmann::json seen = drive(dir, "finest", dir.file("page.html"));
    const nlohmann::json& last = seen["steps"].back();
    EXPECT_EQ(last["detail"], "finest");
    // The view's ends may fall between milliseconds. The start is rounded down and the end up, so
    // that the window covers the whole view: 1000.4 to 1800.2 becomes 1000 to 1801.
    const std::int64_t from =
        static_cast<std::int64_t>(std::floor(last["viewStart"].get<double>()));
    const std::int64_t to = static_cast<std::int64_t>(std::ceil(last["viewEnd"].get<double>()));
    const std::string command = "rectool view day.rec --start " + rec2txt::isoTime(from) +
                                " --end " + rec2txt::isoTime(to) + " -o window.html";
    // The page's text is compared whole, so the recording's name, the format of the times and the
    // order of the options all count.
    EXPECT_EQ(last["command"], command);
    // The command makes a page of that window that holds every sample.
    const RunResult window = runRectool({"view", "day.rec", "--start", rec2txt::isoTime(from),
                                         "--end", rec2txt::isoTime(to), "-o", "window.html"},
                                        dir.path());
    EXPECT_EQ(window.status, 0) << window.err;
    // Following the page's advice must lead to a page with no coarser level left to stop at.
    EXPECT_NE(readText(dir.file("window.html")).find("\"everySample\":true"), std::string::npos);
}
#endif

}  // namespace
