// The plans of info and view are plain values: the recordings a command
// names, expanded and checked against its output, and with several the
// set of one timeline, every header read.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rectool/cli/info_command.h"
#include "rectool/cli/view_command.h"
#include "rectool/support/recordings.h"
#include "support/run_binary.h"

namespace {

TEST(CommandPlans, HoldTheRecordingsNamedAndTheirTimeline) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("day"));
    Series(kTen + 5000).block(20).save(dir.file("day/a.rec"));
    Series().block(20).save(dir.file("day/b.rec"));

    rectool::InfoOptions info;
    info.files = {dir.file("day")};
    info.merge = true;
    info.progress = false;
    std::optional<rectool::InfoPlan> merged = rectool::planInfo(info);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->files,
              (std::vector<std::string>{dir.file("day/a.rec"), dir.file("day/b.rec")}));
    ASSERT_TRUE(merged->timeline);
    // In the order of their first full times.
    EXPECT_EQ(merged->timeline->paths(),
              (std::vector<std::string>{dir.file("day/b.rec"), dir.file("day/a.rec")}));
    info.blocks = true;
    EXPECT_FALSE(rectool::planInfo(info));

    rectool::ViewOptions view;
    view.files = {dir.file("day/a.rec")};
    view.output = dir.file("a.html");
    view.progress = false;
    std::optional<rectool::ViewPlan> one = rectool::planView(view);
    ASSERT_TRUE(one && one->recording);
    EXPECT_TRUE(*one->recording);
    EXPECT_FALSE(one->timeline);
    view.files.push_back(dir.file("day/b.rec"));
    std::optional<rectool::ViewPlan> two = rectool::planView(view);
    ASSERT_TRUE(two && two->timeline);
    EXPECT_EQ(two->timeline->members.size(), 2U);
    view.output = dir.file("day/b.rec");
    EXPECT_FALSE(rectool::planView(view));
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.html")));
}

}  // namespace
