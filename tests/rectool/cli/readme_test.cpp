// The README's sessions of rectool, run on the demo recording: in each
// ```text block, a line "$ rectool ARGS" (or the build tree's
// "build/release/bin/rectool ARGS") is followed by what rectool prints
// (its standard error, then its standard output, as its messages come
// before the rows on a terminal), "$ build/release/bin/make-hour-recordings
// ARGS" by what the generator prints, and "$ ls PATTERN" by the names of
// the files that match, as ls lists a few short names. The commands of a
// block run one after the other in one directory. A session that runs the
// Python module too is the Python tests' to replay.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rectool/support/rectool_run.h"
#include "support/shell_words.h"
#include "support/text_file.h"

namespace {

struct Command {
    std::string line;    // after "$ "
    std::string output;  // the lines up to the next command, each with its LF
};

// The built program that a command line of the README runs, by the name
// it has installed or in the build tree.
std::optional<std::string> programOf(const std::string& line) {
    const std::string word = line.substr(0, line.find(' '));
    if (word == "rectool" || word == "build/release/bin/rectool") {
        return RECTOOL_BINARY;
    }
    if (word == "build/release/bin/make-hour-recordings") {
        return REC2TXT_HOUR_GENERATOR;
    }
    return std::nullopt;
}

std::vector<std::vector<Command>> rectoolSessions() {
    const std::string readme = readText(std::filesystem::path(REC2TXT_SOURCE_DIR) / "README.md");
    std::vector<std::vector<Command>> sessions;
    bool inBlock = false;
    for (const std::string& line : linesOf(readme)) {
        if (!inBlock) {
            inBlock = line == "```text";
            if (inBlock) {
                sessions.emplace_back();
            }
        } else if (line == "```") {
            inBlock = false;
        } else if (line.rfind("$ ", 0) == 0) {
            sessions.back().push_back({line.substr(2), ""});
        } else if (!sessions.back().empty()) {
            sessions.back().back().output += line + "\n";
        }
    }
    // A session that runs other programs too (the field's converters, the
    // Python module) is replayed by the tests of what it shows.
    std::erase_if(sessions, [](const std::vector<Command>& session) {
        return session.empty() ||
               std::any_of(session.begin(), session.end(), [](const Command& command) {
                   return !programOf(command.line) && command.line.rfind("ls ", 0) != 0;
               });
    });
    return sessions;
}

// The names in dir that match a pattern of one "*", sorted.
std::string listed(const TempDir& dir, const std::string& pattern) {
    const std::size_t star = pattern.find('*');
    const std::string head = pattern.substr(0, star);
    const std::string tail = star == std::string::npos ? "" : pattern.substr(star + 1);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (star == std::string::npos ? name == pattern
                                      : name.size() >= head.size() + tail.size() &&
                                            name.starts_with(head) && name.ends_with(tail)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : "  ") + name;
    }
    return text.empty() ? text : text + "\n";
}

TEST(Readme, SessionsOfRectoolShowWhatItPrints) {
    const std::vector<std::vector<Command>> sessions = rectoolSessions();
    ASSERT_GE(sessions.size(), 2U) << "the README shows info and export on the demo";
    for (const std::vector<Command>& session : sessions) {
        TempDir dir;
        ASSERT_EQ(runProgram({REC2TXT_DEMO_GENERATOR, "demo.rec"}, dir.path()).status, 0);
        if (std::string(REC2TXT_HOUR_GENERATOR).empty() &&
            std::any_of(session.begin(), session.end(),
                        [](const Command& command) { return *programOf(command.line) == ""; })) {
            continue;  // a build without the benchmarks' generators
        }
        for (const Command& command : session) {
            const std::vector<std::string> words = shellWords(command.line);
            ASSERT_FALSE(words.empty());
            if (words[0] == "ls") {
                ASSERT_EQ(words.size(), 2U) << command.line;
                EXPECT_EQ(command.output, listed(dir, words[1])) << command.line;
                continue;
            }
            std::vector<std::string> run = words;
            run[0] = *programOf(command.line);
            const RunResult result = runProgram(run, dir.path());
            EXPECT_EQ(result.status, 0) << command.line;
            EXPECT_EQ(command.output, result.err + result.out) << command.line;
        }
    }
}

}  // namespace
