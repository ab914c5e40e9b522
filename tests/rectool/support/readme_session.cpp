/*
 * Cuts a fenced block out of the README and replays its commands in bash, comparing what they
 * print with the lines shown below them. A session is read as alternating "$ " lines and their
 * output, and the commands share one directory, so later ones can use the files of earlier ones.
 */
#include "rectool/support/readme_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/text_file.h"

namespace fs = std::filesystem;

std::string readmeBlock(const std::string& opening) {
    const std::string readme = readText(fs::path(REC2TXT_SOURCE_DIR) / "README.md");
    const std::size_t at = readme.find(opening);
    EXPECT_NE(at, std::string::npos) << "the README shows no block that begins " << opening;
    if (at == std::string::npos) {
        return {};
    }
    // Starts after the first newline from the opening. For an opening of "```text", a newline and
    // a command, that is the fence's line, so the command itself stays in the block.
    const std::size_t from = readme.find('\n', at) + 1;
    return readme.substr(from, readme.find("```", from) - from);
}

void expectReadmeSession(const std::string& opening, const TempDir& dir, std::size_t commands) {
    const std::string block = readmeBlock("```text\n" + opening + "\n");
    ASSERT_FALSE(block.empty());
    const std::vector<std::string> lines = linesOf(block);
    const std::string path = fs::path(RECTOOL_BINARY).parent_path().string() + ":" +
                             fs::path(RECTOOL_MSEED2SAC).parent_path().string() + ":/usr/bin:/bin";
    std::size_t ran = 0;
    for (std::size_t k = 0; k < lines.size();) {
        ASSERT_EQ(lines[k].rfind("$ ", 0), 0U) << lines[k];
        const std::string command = lines[k].substr(2);
        std::string shown;
        // Steps past the command and stops at the next one, which is why the outer loop does not
        // advance k itself.
        for (++k; k < lines.size() && lines[k].rfind("$ ", 0) != 0; ++k) {
            shown += lines[k] + "\n";
        }
        const RunResult run =
            runProgram({"/bin/bash", "-c", command + " 2>&1"}, dir.path(), {"PATH=" + path});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.out, shown) << command;
        ++ran;
    }
    // Catches a block that lost or gained commands even though those it has all pass.
    EXPECT_EQ(ran, commands);
}
