// The console transcripts of the README and of the manual page against the
// golden cases (tests/golden/), byte for byte, so that the documentation
// cannot drift from what the program prints.
//
// README.md: in each ```console block, a line "$ PATH/rec2txt ARGS" is
// followed by what the golden case with those ARGS prints (its stdout, then
// its stderr), and a line "$ head -N FILE" after it by the first N lines of
// the file FILE that the case wrote, shown as a terminal shows them, with
// LF for CR LF.
// The manual page: a console block follows the comment line `.\" console
// CASE` and holds what CASE prints; the page shows the command of CASE
// ("rec2txt ARGS") in an example. A block after `.\" file CASE FILE` holds
// the first lines of FILE as CASE wrote it, LF for CR LF.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "docs/manual_page.h"
#include "support/golden_case.h"
#include "support/shell_words.h"
#include "support/text_file.h"

namespace {

const std::filesystem::path kReadme = std::filesystem::path(REC2TXT_SOURCE_DIR) / "README.md";

// The golden case that runs rec2txt with the words after the program's.
std::optional<GoldenCase> caseRunning(const std::vector<std::string>& command) {
    if (command.empty() || !command[0].ends_with("rec2txt")) {
        return std::nullopt;
    }
    const std::vector<std::string> args(command.begin() + 1, command.end());
    for (const std::string& name : goldenCaseNames()) {
        GoldenCase golden = readGoldenCase(name);
        if (golden.args == args) {
            return golden;
        }
    }
    return std::nullopt;
}

// The first count lines of a file as a terminal shows them.
std::string firstLines(const std::string& file, std::size_t count) {
    std::string shown;
    std::size_t at = 0;
    for (std::size_t line = 0; line < count && at < file.size(); ++line) {
        const std::size_t end = file.find('\n', at);
        const std::size_t next = end == std::string::npos ? file.size() : end + 1;
        shown += file.substr(at, next - at);
        at = next;
    }
    std::string terminal;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!(shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n')) {
            terminal += shown[i];
        }
    }
    return terminal;
}

// --- README.md ---

struct Command {
    std::string line;    // after "$ "
    std::string output;  // the lines up to the next command, each with its LF
};

std::vector<std::vector<Command>> readmeTranscripts() {
    std::vector<std::vector<Command>> blocks;
    bool inBlock = false;
    for (const std::string& line : linesOf(readText(kReadme))) {
        if (!inBlock) {
            inBlock = line == "```console";
            if (inBlock) {
                blocks.emplace_back();
            }
        } else if (line == "```") {
            inBlock = false;
        } else if (line.rfind("$ ", 0) == 0) {
            blocks.back().push_back({line.substr(2), ""});
        } else if (!blocks.back().empty()) {
            blocks.back().back().output += line + "\n";
        }
    }
    return blocks;
}

TEST(Transcripts, OfTheReadmeShowWhatTheGoldenCasesPrint) {
    const std::vector<std::vector<Command>> blocks = readmeTranscripts();
    ASSERT_FALSE(blocks.empty());
    for (const std::vector<Command>& block : blocks) {
        std::optional<GoldenCase> last;
        for (const Command& command : block) {
            const std::vector<std::string> words = shellWords(command.line);
            if (words.size() == 3 && words[0] == "head" && words[1].rfind("-", 0) == 0) {
                ASSERT_TRUE(last && last->files.count(words[2]) == 1)
                    << "no golden case before this writes " << words[2] << ": " << command.line;
                EXPECT_EQ(command.output,
                          firstLines(last->files.at(words[2]), std::stoul(words[1].substr(1))))
                    << command.line;
                continue;
            }
            last = caseRunning(words);
            ASSERT_TRUE(last) << "no golden case runs this command: " << command.line;
            EXPECT_EQ(command.output, last->out + last->err) << command.line;
        }
    }
}

// The README begins with the two commands of a fresh machine: the first
// builds only what the demo needs and runs the session the README shows, the
// second runs every test (.ci/run runs both as they stand).
TEST(Transcripts, OfTheReadmeFollowItsFirstCommand) {
    std::vector<std::string> fenced;  // the first lines of the first code blocks
    bool inBlock = false;
    std::vector<std::string> lines = linesOf(readText(kReadme));
    for (std::size_t i = 0; i < lines.size() && fenced.size() < 4; ++i) {
        if (lines[i].rfind("```", 0) == 0) {
            if (!inBlock) {
                fenced.push_back(lines[i]);
                fenced.push_back(i + 2 < lines.size() && lines[i + 2] == "```" ? lines[i + 1] : "");
            }
            inBlock = !inBlock;
        }
    }
    ASSERT_EQ(fenced.size(), 4U);
    EXPECT_EQ(fenced[0], "```sh");
    EXPECT_EQ(fenced[2], "```sh");
    EXPECT_EQ(fenced[3], "cmake --workflow --preset release && cmake --workflow --preset asan");

    std::vector<std::string> steps;
    const std::string& first = fenced[1];
    for (std::size_t from = 0; from <= first.size();) {
        const std::size_t to = std::min(first.find(" && ", from), first.size());
        steps.push_back(first.substr(from, to - from));
        from = to + 4;
    }
    ASSERT_GE(steps.size(), 3U) << first;
    EXPECT_EQ(steps[0], "cmake --preset release");
    EXPECT_EQ(steps[1], "cmake --build --preset release --target rec2txt make-demo-recording");
    EXPECT_EQ(steps[2], "build/release/bin/make-demo-recording demo.rec");
    const std::vector<std::vector<Command>> blocks = readmeTranscripts();
    ASSERT_FALSE(blocks.empty());
    std::vector<std::string> shown;
    for (const Command& command : blocks[0]) {
        shown.push_back(command.line);
    }
    EXPECT_EQ(std::vector<std::string>(steps.begin() + 3, steps.end()), shown)
        << "the first session of the README is not what the first command runs";
}

// --- The manual page ---

struct PageBlock {
    std::string comment;  // the words after .\"
    int line = 0;
    std::string text;  // the block's lines as printed, each with its LF
};

// The .EX blocks that follow a comment line, and every printed line.
void readPage(std::vector<PageBlock>& blocks, std::vector<std::string>& printed) {
    std::optional<PageBlock> block;
    bool inExample = false;
    int number = 0;
    for (const std::string& line : linesOf(readText(kManualPage))) {
        ++number;
        const std::string where = "rec2txt.1.in:" + std::to_string(number);
        if (line.rfind(".\\\" ", 0) == 0 && !inExample) {
            block = PageBlock{line.substr(4), number, ""};
        } else if (!inExample && line.rfind(".", 0) != 0) {
            block.reset();  // prose: the comment was not about an example
        } else if (line == ".EX") {
            inExample = true;
        } else if (line == ".EE") {
            inExample = false;
            if (block) {
                blocks.push_back(*block);
            }
            block.reset();
        } else if (inExample && line.rfind(".", 0) != 0) {
            const std::string text = unescapeRoff(line, where);
            printed.push_back(text);
            if (block) {
                block->text += text + "\n";
            }
        }
    }
}

TEST(Transcripts, OfTheManualPageShowWhatTheGoldenCasesPrint) {
    std::vector<PageBlock> blocks;
    std::vector<std::string> printed;
    readPage(blocks, printed);
    bool anyConsole = false;
    for (const PageBlock& block : blocks) {
        const std::vector<std::string> words = shellWords(block.comment);
        const std::string where = "rec2txt.1.in:" + std::to_string(block.line);
        if (words.empty() || (words[0] != "console" && words[0] != "file")) {
            continue;
        }
        ASSERT_GE(words.size(), 2U) << where << " names no golden case";
        const GoldenCase golden = readGoldenCase(words[1]);
        if (words[0] == "file") {
            ASSERT_EQ(words.size(), 3U) << where << " names no file";
            ASSERT_EQ(golden.files.count(words[2]), 1U)
                << where << ": " << words[1] << " writes no " << words[2];
            EXPECT_EQ(block.text, firstLines(golden.files.at(words[2]), linesOf(block.text).size()))
                << where;
            continue;
        }
        anyConsole = true;
        EXPECT_EQ(block.text, golden.out + golden.err) << where;
        bool shown = false;
        for (const std::string& line : printed) {
            const std::vector<std::string> command = shellWords(line);
            shown = shown ||
                    (!command.empty() && command[0] == "rec2txt" &&
                     std::vector<std::string>(command.begin() + 1, command.end()) == golden.args);
        }
        EXPECT_TRUE(shown) << where << ": the page shows no example running " << golden.name;
    }
    EXPECT_TRUE(anyConsole);
}

}  // namespace
