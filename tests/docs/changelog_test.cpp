// The changelog keeps the history of releases; the version itself is set
// only in CMakeLists.txt, so the newest entry must be that version.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/text_file.h"

namespace {

TEST(Changelog, BeginsWithAnEntryForTheProjectVersion) {
    const std::vector<std::string> lines =
        linesOf(readText(std::filesystem::path(REC2TXT_SOURCE_DIR) / "packaging" / "changelog"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, lines[0].find(')') + 1),
              std::string("rec2txt (") + REC2TXT_VERSION + ")");
}

}  // namespace
