// The README's session from a recorder's directory to an archive, read
// back by the field's mseed2sac: each command run as a shell runs it, on
// the demo recording, and every line it prints compared.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

TEST(ArchiveReadme, ShowsWhatTheSessionPrints) {
    if (std::string(RECTOOL_MSEED2SAC).empty()) {
        GTEST_SKIP() << "mseed2sac not found (Debian package mseed2sac)";
    }
    const std::string readme = readText(fs::path(REC2TXT_SOURCE_DIR) / "README.md");
    const std::string opening = "```text\n$ ls recorder\n";
    const std::size_t at = readme.find(opening);
    ASSERT_NE(at, std::string::npos) << "the README shows no session of rectool archive";
    const std::size_t from = at + std::string("```text\n").size();
    const std::vector<std::string> lines =
        linesOf(readme.substr(from, readme.find("```", from) - from));
    TempDir dir;
    fs::create_directory(dir.file("recorder"));
    ASSERT_EQ(runProgram({REC2TXT_DEMO_GENERATOR, "recorder/demo.rec"}, dir.path()).status, 0);
    const std::string path = fs::path(RECTOOL_BINARY).parent_path().string() + ":" +
                             fs::path(RECTOOL_MSEED2SAC).parent_path().string() + ":/usr/bin:/bin";
    std::size_t commands = 0;
    for (std::size_t k = 0; k < lines.size();) {
        ASSERT_EQ(lines[k].rfind("$ ", 0), 0U) << lines[k];
        const std::string command = lines[k].substr(2);
        std::string shown;
        for (++k; k < lines.size() && lines[k].rfind("$ ", 0) != 0; ++k) {
            shown += lines[k] + "\n";
        }
        const RunResult run =
            runProgram({"/bin/bash", "-c", command + " 2>&1"}, dir.path(), {"PATH=" + path});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.out, shown) << command;
        ++commands;
    }
    EXPECT_EQ(commands, 4U);
}

}  // namespace
