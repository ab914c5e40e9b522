// Runs every golden case through the real binary and compares its console,
// exit status and files byte for byte. With REC2TXT_UPDATE_GOLDEN=1 in the
// environment it rewrites the expected bytes instead, after a deliberate
// change; `git diff tests/golden` then shows what changed.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "support/dir_snapshot.h"
#include "support/golden_case.h"
#include "support/run_binary.h"
#include "support/text_file.h"

namespace {

bool updating() {
    const char* update = std::getenv("REC2TXT_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

// The entries of after that are new or differ from before; an entry that
// is gone shows as "<removed>".
DirSnapshot changes(const DirSnapshot& before, const DirSnapshot& after) {
    DirSnapshot changed;
    for (const auto& [name, bytes] : after) {
        const auto was = before.find(name);
        if (was == before.end() || was->second != bytes) {
            changed[name] = bytes;
        }
    }
    for (const auto& [name, bytes] : before) {
        if (after.count(name) == 0) {
            changed[name] = "<removed>";
        }
    }
    return changed;
}

// A scratch directory holding the demo recording and the case's fixtures.
void prepare(const TempDir& dir, const GoldenCase& golden) {
    const RunResult demo = runProgram({REC2TXT_DEMO_GENERATOR, "demo.rec"}, dir.path());
    ASSERT_EQ(demo.status, 0) << demo.err;
    for (const auto& [name, bytes] : golden.fixtures) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        writeText(dir.file(name), bytes);
    }
}

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, GivesItsExactBytes) {
    GoldenCase golden = readGoldenCase(GetParam());
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(prepare(dir, golden));
    const DirSnapshot before = snapshot(dir.path());
    const RunResult result = runRec2txt(golden.args, dir.path());
    const DirSnapshot files = changes(before, snapshot(dir.path()));
    if (updating()) {
        golden.out = result.out;
        golden.err = result.err;
        golden.status = result.status;
        golden.files = files;
        writeGoldenResults(golden);
        std::cout << "rewrote the expected bytes of " << golden.name << "\n";
        return;
    }
    EXPECT_EQ(result.out, golden.out);
    EXPECT_EQ(result.err, golden.err);
    EXPECT_EQ(result.status, golden.status);
    EXPECT_EQ(files, golden.files);
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, testing::ValuesIn(goldenCaseNames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

}  // namespace
