/*
 * Launches the built rectool as a child process and turns what it did into text that tests compare
 * with stored golden files.
 */
#include "rectool/support/rectool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/text_file.h"

RunResult runRectool(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> all{RECTOOL_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(all, cwd);
}

std::string transcriptOf(const std::vector<std::string>& args, const RunResult& result) {
    std::string text = "$ rectool";
    for (const std::string& arg : args) {
        text += " " + (arg.empty() || arg.find(' ') != std::string::npos ? "'" + arg + "'" : arg);
    }
    return text + "\n" + result.out + result.err + "status " + std::to_string(result.status) +
           "\n\n";
}

void expectGolden(const std::string& name, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(RECTOOL_GOLDEN_DIR) / name;
    const char* update = std::getenv("REC2TXT_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites. This path returns before any comparison, so an update run
    // passes whatever the text says.
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(path.parent_path());
        writeText(path, text);
        return;
    }
    // A fatal failure leaves the function here, so a missing golden file is never opened for
    // reading.
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing";
    EXPECT_EQ(text, readText(path)) << "differs from " << path;
}
