// `rectool view` in a real browser, as a user would look at it: chromium
// renders the page of a day with three short gaps and each gap's mark is
// found in the pixels where it belongs; the page's DOM, once its script
// has run, holds a mark per finding, the legend and the axes; and a zoom
// dragged across a time axis, driven through puppeteer-core, narrows
// every channel to that stretch until a reset puts the page back.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "rectool/support/view_recordings.h"
#include "support/text_file.h"

#ifdef RECTOOL_HAVE_ZLIB
#include "rectool/support/png_image.h"
#endif

namespace {

std::size_t count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

bool haveChromium() {
    return !std::string(RECTOOL_CHROMIUM).empty();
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
    Series().block().shift(3000).block().damaged().block(20, alarm).shift(1500).block().save(path);
}

TEST(ViewInBrowser, ShowsOnePlotPerChannelAndOneMarkPerGap) {
    if (!haveChromium()) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    }
    TempDir dir;
    const std::string page = makePage(dir, saveEventful, 2);
    writeText(dir.file("blank.html"), "<!DOCTYPE html><html><body></body></html>\n");

    // Its standard error is noisy: nothing is asserted on it.
    const RunResult dom = runChromium(dir, {"--dump-dom", "file://" + page});
    ASSERT_EQ(dom.status, 0);
    EXPECT_EQ(count(dom.out, R"(<svg class="plot")"), 2U);
    for (const char* channel : {"1", "2"}) {
        const std::size_t from =
            dom.out.find(std::string("<svg class=\"plot\" data-channel=\"") + channel + "\"");
        ASSERT_NE(from, std::string::npos);
        const std::string plot = dom.out.substr(from, dom.out.find("</svg>", from) - from);
        EXPECT_EQ(count(plot, R"(<rect class="gap")"), 2U) << "channel " << channel;
        EXPECT_EQ(count(plot, R"(<rect class="damage")"), 1U) << "channel " << channel;
    }
    // The script ran: it shows the zoom's controls and says what is in view.
    EXPECT_EQ(count(dom.out, R"(<p class="zoombar">)"), 1U);
    EXPECT_EQ(count(dom.out, R"(data-view-start="[0-9]+")"), 1U);

    // A screenshot of the page holds far more than one of a blank page.
    for (const char* name : {"page", "blank"}) {
        const RunResult shot = runChromium(
            dir, {"--window-size=1200,900", std::string("--screenshot=") + name + ".png",
                  "file://" + dir.file(std::string(name) + ".html")});
        ASSERT_EQ(shot.status, 0) << name;
    }
    const auto pageBytes = std::filesystem::file_size(dir.file("page.png"));
    const auto blankBytes = std::filesystem::file_size(dir.file("blank.png"));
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
    EXPECT_EQ(count(html, R"(<rect class="gap")"), 2U);  // 1 on each plot
    EXPECT_EQ(count(html, R"(<rect class="overlap")"), 2U);
    EXPECT_EQ(count(html, R"(<rect class="damage")"), 2U);
    EXPECT_EQ(count(html, R"(<rect class="alarm")"), 1U);
    EXPECT_EQ(count(html, R"re(<rect class="clip (high|low)")re"), 2U);
    EXPECT_EQ(count(html, R"(<p class="legend">)"), 1U);
    EXPECT_EQ(count(html, R"(<g class="yticks">(<text[^>]*>-?[0-9]+</text>){3,5}</g>)"), 2U);
    EXPECT_EQ(
        count(
            html,
            R"(<span class="tick midnight" data-at="1764633600000"[^>]*>00:00<br><b>2025-12-02</b>)"),
        2U);
    EXPECT_EQ(
        count(html,
              R"(<span class="tick" data-at="1764622800000"[^>]*>21:00<br><b>2025-12-01</b>)"),
        2U);
}

#ifdef RECTOOL_HAVE_ZLIB
using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb kFrame{0xb0, 0xb0, 0xb0};
constexpr Rgb kGap{0x6f, 0x6f, 0x6f};

struct Frame {
    std::int32_t left = -1;
    std::int32_t right = -1;
    std::int32_t top = -1;
    std::int32_t bottom = -1;
};

// The first plot's border: the topmost columns of its colour at least
// 150 px tall.
Frame firstPlotFrame(const PngImage& image) {
    Frame frame;
    for (std::int32_t x = 0; x < image.width; ++x) {
        for (std::int32_t y = 0; y < image.height; ++y) {
            std::int32_t run = 0;
            while (y + run < image.height && image.at(x, y + run) == kFrame) {
                ++run;
            }
            if (run >= 150 && (frame.top < 0 || y <= frame.top)) {
                if (frame.left < 0) {
                    frame.left = x;
                }
                frame.right = x;
                frame.top = y;
                frame.bottom = y + run - 1;
                break;
            }
            y += run;
        }
    }
    return frame;
}

// The runs of the gap's colour along a row, as [first, last] columns.
std::vector<std::pair<std::int32_t, std::int32_t>> gapRuns(const PngImage& image, const Frame& f,
                                                           std::int32_t y) {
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
        x = last;
    }
    return runs;
}

void expectEveryGapInThePixels(const TempDir& dir, const std::string& page, int width, int height) {
    SCOPED_TRACE("window " + std::to_string(width) + "x" + std::to_string(height));
    const std::string shot = "day-" + std::to_string(width) + ".png";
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
    const auto xOf = [&](std::int64_t t) {
        return frame.left + 1 +
               inner * static_cast<double>(t - kTen) / static_cast<double>(kDayEnd - kTen);
    };
    for (const std::int32_t y :
         {frame.top + 20, (frame.top + frame.bottom) / 2, frame.bottom - 20}) {
        const auto runs = gapRuns(image, frame, y);
        ASSERT_EQ(runs.size(), std::size(kDayGaps)) << "row " << y;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const double from = xOf(kDayGaps[i].start);
            const double to = xOf(kDayGaps[i].start + kDayGaps[i].ms);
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
    std::int32_t lastCovered = -2;
    for (std::int32_t y = 0; y < frame.top; ++y) {
        bool covered = false;
        for (std::int32_t x = frame.left; x <= frame.right && !covered; ++x) {
            covered = image.at(x, y) == kCover;
        }
        if (covered && y > lastCovered + 1) {
            bands.push_back(y);
        }
        lastCovered = covered ? y : lastCovered;
    }
    ASSERT_EQ(bands.size(), 4U) << "the timeline's bar and one per recording";
    const double inner = frame.right - frame.left - 1;
    const auto xOf = [&](double hours) { return frame.left + 1 + inner * hours / 9; };
    // Where each bar is covered, in hours: the timeline's, then a, b and c.
    const std::vector<std::vector<std::pair<double, double>>> expected = {
        {{0, 4}, {7, 9}}, {{0, 2}}, {{2, 4}}, {{7, 9}}};
    for (std::size_t b = 0; b < bands.size(); ++b) {
        SCOPED_TRACE("bar " + std::to_string(b));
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

TEST(ViewInBrowser, ADragAcrossATimeAxisZoomsEveryChannelAndAResetRestoresThem) {
    if (!haveChromium()) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    }
    if (std::string(RECTOOL_NODE).empty()) {
        GTEST_SKIP() << "node and npm are not installed (Debian packages nodejs and npm)";
    }
    const std::filesystem::path puppeteer =
        std::filesystem::path(RECTOOL_PUPPETEER_DIR) / "node_modules" / "puppeteer-core";
    if (!std::filesystem::exists(puppeteer / "package.json")) {
        GTEST_SKIP() << "puppeteer-core " RECTOOL_PUPPETEER_VERSION
                        " could not be installed from the npm registry into "
                     << RECTOOL_PUPPETEER_DIR;
    }
    TempDir dir;
    const std::string page = makePage(dir, saveDay, 0);
    const RunResult run = runProgram({"/usr/bin/timeout", "170", RECTOOL_NODE, RECTOOL_ZOOM_SCRIPT,
                                      RECTOOL_CHROMIUM, page, RECTOOL_PUPPETEER_DIR},
                                     dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json seen = nlohmann::json::parse(run.out);
    EXPECT_TRUE(seen["errors"].empty()) << seen["errors"].dump();
    const nlohmann::json& before = seen["before"];
    const nlohmann::json& zoomed = seen["zoomed"];
    const std::int64_t start = before["start"];
    const std::int64_t end = before["end"];
    EXPECT_EQ(start, kTen);
    EXPECT_EQ(end, kDayEnd);
    EXPECT_EQ(before["viewStart"], start);
    EXPECT_EQ(before["viewEnd"], end);
    EXPECT_TRUE(before["resetDisabled"].get<bool>());

    // A quarter to a half of the width: 16:00 to 22:00, about.
    const double span = static_cast<double>(end - start);
    const double viewStart = zoomed["viewStart"];
    const double viewEnd = zoomed["viewEnd"];
    EXPECT_NEAR(viewStart, static_cast<double>(start) + span / 4, span / 400);
    EXPECT_NEAR(viewEnd, static_cast<double>(start) + span / 2, span / 400);
    EXPECT_FALSE(zoomed["resetDisabled"].get<bool>());
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c + 1));
        // Every channel in the same view, and its time axis within it.
        EXPECT_EQ(zoomed["viewBoxes"][c], zoomed["viewBoxes"][0]);
        EXPECT_NE(zoomed["viewBoxes"][c], before["viewBoxes"][c]);
        const nlohmann::json& ticks = zoomed["ticks"][c];
        ASSERT_GE(ticks.size(), 3U);
        for (const nlohmann::json& tick : ticks) {
            EXPECT_GE(tick["at"].get<double>(), viewStart);
            EXPECT_LE(tick["at"].get<double>(), viewEnd);
        }
        EXPECT_EQ(ticks[0]["text"], "17:00\n2025-12-01");
        EXPECT_NE(zoomed["ticks"][c], before["ticks"][c]);
        // Drawn anew from a finer envelope: the 30 s gap at 21:40 parts the trace.
        EXPECT_GE(zoomed["traceParts"][c].get<int>(), 2);
        EXPECT_GE(zoomed["valueTicks"][c].size(), 3U);
        EXPECT_LE(zoomed["valueTicks"][c].size(), 5U);
    }
    // The button, and a double-click, put back the page as it came.
    for (const char* step : {"reset", "doubleClicked"}) {
        SCOPED_TRACE(step);
        const nlohmann::json& back = seen[step];
        for (const char* field : {"viewStart", "viewEnd", "viewBoxes", "ticks", "valueTicks",
                                  "traceParts", "resetDisabled"}) {
            EXPECT_EQ(back[field], before[field]) << field;
        }
    }
    EXPECT_EQ(seen["again"]["viewBoxes"], zoomed["viewBoxes"]);
}

TEST(ViewInBrowser, ZoomingThePlotsOfATimelineZoomsItsCoverageBars) {
    if (!haveChromium()) {
        GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    }
    if (std::string(RECTOOL_NODE).empty()) {
        GTEST_SKIP() << "node and npm are not installed (Debian packages nodejs and npm)";
    }
    const std::filesystem::path puppeteer =
        std::filesystem::path(RECTOOL_PUPPETEER_DIR) / "node_modules" / "puppeteer-core";
    if (!std::filesystem::exists(puppeteer / "package.json")) {
        GTEST_SKIP() << "puppeteer-core " RECTOOL_PUPPETEER_VERSION
                        " could not be installed from the npm registry into "
                     << RECTOOL_PUPPETEER_DIR;
    }
    TempDir dir;
    Series(kTen).blocks(120, 600).save(dir.file("a.rec"));
    Series(kTen + 7200000).blocks(120, 600).save(dir.file("b.rec"));
    ASSERT_EQ(runRectool({"view", "a.rec", "b.rec", "-o", "page.html"}, dir.path()).status, 0);
    const RunResult run =
        runProgram({"/usr/bin/timeout", "170", RECTOOL_NODE, RECTOOL_ZOOM_SCRIPT, RECTOOL_CHROMIUM,
                    dir.file("page.html"), RECTOOL_PUPPETEER_DIR},
                   dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json seen = nlohmann::json::parse(run.out);
    EXPECT_TRUE(seen["errors"].empty()) << seen["errors"].dump();
    // The x and width of a viewBox, without its height.
    const auto across = [](const nlohmann::json& box) {
        const std::string text = box.get<std::string>();
        const std::size_t second = text.find(' ', text.find(' ') + 1);
        return text.substr(0, text.find(' ')) + text.substr(second, text.rfind(' ') - second);
    };
    for (const char* step : {"before", "zoomed", "reset", "doubleClicked"}) {
        SCOPED_TRACE(step);
        const nlohmann::json& state = seen[step];
        ASSERT_EQ(state["barViewBoxes"].size(), 3U);
        for (const nlohmann::json& box : state["barViewBoxes"]) {
            EXPECT_EQ(across(box), across(state["viewBoxes"][0]));
        }
        EXPECT_EQ(state["barTicks"], state["ticks"][0]);
    }
    EXPECT_NE(seen["zoomed"]["barViewBoxes"], seen["before"]["barViewBoxes"]);
    EXPECT_EQ(seen["reset"]["barViewBoxes"], seen["before"]["barViewBoxes"]);
}

}  // namespace
