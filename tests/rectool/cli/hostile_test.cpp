// The recordings crafted after the faults found by attack, each through
// every command: info in its three forms, view, every export format, the
// window on the first day, a table without times, --salvage and --gaps
// split, and view, info and export reading a pipe. Each run ends with its
// status and its messages as the golden transcript has them, never by a
// signal, and leaves the recording as it was. Run under the sanitizers,
// this holds every one of these runs to defined behaviour too.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "rectool/support/rectool_run.h"
#include "support/hostile_recordings.h"
#include "support/recording_writer.h"

namespace {

namespace fs = std::filesystem;

// Each a shell command line, with "$RECTOOL" for the program and in.rec
// for the recording: every format (miniSEED apart, below), gaps filled in a
// window, and the recording as a timeline of itself twice.
const std::vector<std::string> kCommands = {
    R"("$RECTOOL" info in.rec)",
    R"("$RECTOOL" info --json --blocks in.rec)",
    R"("$RECTOOL" info --no-samples --threads 3 in.rec)",
    R"("$RECTOOL" view in.rec -o page.html)",
    R"("$RECTOOL" export in.rec -o out.csv)",
    R"("$RECTOOL" export --format tsv --time seconds --threads 2 in.rec -o out.tsv)",
    R"("$RECTOOL" export --format txt --channels 1 --start 10:00:00.5 in.rec -o out.txt)",
    R"("$RECTOOL" export --start 10:00:05 --end 11:00 in.rec -o window.csv)",
    R"("$RECTOOL" export --time none in.rec -o plain.csv)",
    R"("$RECTOOL" export --salvage in.rec -o salvaged.csv)",
    R"("$RECTOOL" export --salvage --gaps split --output-pattern 'part{segment}.csv' in.rec)",
    R"("$RECTOOL" export --gaps fill --fill-value 0 --start 10:00 --end 10:10 in.rec -o filled.csv)",
    R"("$RECTOOL" export --format sac --salvage in.rec)",
    R"("$RECTOOL" info --merge --salvage in.rec in.rec)",
    R"(cat in.rec | "$RECTOOL" view - -o piped.html)",
    R"(cat in.rec | "$RECTOOL" info --json -)",
    R"(cat in.rec | "$RECTOOL" export --salvage - -o piped.csv)",
};

// miniSEED, in the builds that write it.
const std::vector<std::string> kMseedCommands = {
    R"("$RECTOOL" export --format mseed --salvage in.rec -o out.mseed)",
    R"("$RECTOOL" export --format mseed --encoding int16 --record-length 256 in.rec -o small.mseed)",
    R"(cat in.rec | "$RECTOOL" export --format mseed --salvage - -o piped.mseed)",
};

// The files a run left beside the recording: each with its size, or only
// how many and how large they are together when there are many.
std::string filesLeft(const TempDir& dir) {
    std::vector<std::pair<std::string, std::uintmax_t>> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename() != "in.rec") {
            files.emplace_back(entry.path().filename().string(), entry.file_size());
        }
    }
    std::sort(files.begin(), files.end());
    std::string text;
    if (files.size() > 4) {
        std::uintmax_t total = 0;
        for (const auto& file : files) {
            total += file.second;
        }
        text = "files: " + std::to_string(files.size()) + " of " + std::to_string(total) +
               " bytes in all\n";
    } else {
        for (const auto& [name, size] : files) {
            text += "file: " + name + " " + std::to_string(size) + " bytes\n";
        }
    }
    for (const auto& file : files) {
        fs::remove(dir.file(file.first));
    }
    return text;
}

class Hostile : public testing::TestWithParam<HostileRecording> {};

// Each command's messages, status and files, the recording checked after each.
std::string transcriptOf(const TempDir& dir, const std::vector<std::string>& commands,
                         const std::vector<std::uint8_t>& bytes) {
    std::string transcript;
    for (const std::string& command : commands) {
        const RunResult result = runProgram({"/bin/bash", "-o", "pipefail", "-c", command},
                                            dir.path(), {std::string("RECTOOL=") + RECTOOL_BINARY});
        EXPECT_TRUE(result.status == 0 || result.status == 1 || result.status == 2)
            << command << " ended with " << result.status << "\n"
            << result.err;
        EXPECT_EQ(readFile(dir.file("in.rec")), bytes) << command;
        transcript += "$ " + command + "\n" + result.err + "status " +
                      std::to_string(result.status) + "\n" + filesLeft(dir);
    }
    return transcript;
}

TEST_P(Hostile, EveryCommandEndsWithItsStatusAndMessagesAndHarmsNothing) {
    const HostileRecording& recording = GetParam();
    TempDir dir;
    writeFile(dir.file("in.rec"), recording.bytes);
    expectGolden("hostile/" + recording.name + ".txt",
                 transcriptOf(dir, kCommands, recording.bytes));
#ifdef REC2TXT_HAVE_MSEED
    expectGolden("hostile/" + recording.name + ".mseed.txt",
                 transcriptOf(dir, kMseedCommands, recording.bytes));
#endif
}

INSTANTIATE_TEST_SUITE_P(Recordings, Hostile, testing::ValuesIn(hostileRecordings()),
                         [](const testing::TestParamInfo<HostileRecording>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
