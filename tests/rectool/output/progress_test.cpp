// The progress line on a terminal, seen through a pseudo-terminal made by
// script(1): it shows the rate and the time left, and is wiped before a
// message and at the end, so that no half line stays on the screen.

#include <gtest/gtest.h>

#include <string>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"

namespace {

TEST(Progress, IsDrawnInPlaceAndWipedBeforeMessagesOnATerminal) {
    TempDir dir;
    Series series;
    series.blocks(100, 600).shift(3000).blocks(100, 600).save(dir.file("a.rec"));
    // A reader that waits makes the export last long enough to be drawn.
    const std::string command =
        std::string(RECTOOL_BINARY) + " export a.rec -o - | (sleep 1; cat >/dev/null)";
    const RunResult shown =
        runProgram({"/usr/bin/script", "-qec", command, "/dev/null"}, dir.path());
    ASSERT_EQ(shown.status, 0) << shown.out;
    const std::string& screen = shown.out;
    EXPECT_NE(screen.find("\r\033[Kexport: "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" MB/s"), std::string::npos) << screen;
    // The gap's message comes on a wiped line, and nothing is left at the end.
    const std::size_t gap = screen.find("rectool: gap of 3000 ms");
    ASSERT_NE(gap, std::string::npos) << screen;
    EXPECT_EQ(screen.substr(gap - 4, 4), "\r\033[K");
    EXPECT_EQ(screen.substr(screen.size() - 4), "\r\033[K");
    // Without a terminal, no line at all unless asked for.
    const RunResult quiet = runRectool({"export", "a.rec", "-o", "x.csv"}, dir.path());
    EXPECT_EQ(quiet.err.find("export:"), std::string::npos);
}

}  // namespace
