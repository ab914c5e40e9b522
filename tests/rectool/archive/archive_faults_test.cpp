// rectool archive when things go wrong: a run killed at several points
// leaves every day file whole, as it was or as it is after, and a re-run
// completes the work; two runs at once on one root lose and double
// nothing; a full disk and a failed flush leave the day file as it was;
// what a killed run left beside a day file is removed, but only by a run
// that holds the day file's lock.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rectool/support/archive_recordings.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using namespace archive;

// Runs the archive command under strace, which kills it or fails one of its system calls at a
// chosen point, and compares the day files with two reference states taken from undisturbed runs.
// archiveTwice builds those states and leaves evening.rec and morning.rec in place; the fault
// tests then repeat the second step in a fresh root with the fault injected. The last two tests
// need no strace: one starts two runs on one root, the other holds a day file's lock itself while
// a run is under way. With an empty kStrace the fault tests are skipped.
const std::string kStrace = REC2TXT_STRACE;

// The evening recording runs from here to 00:05 and the morning one from 23:55 to kMorning, so
// they share ten minutes. Together they give ten minutes, 6000 samples, to each channel's file on
// either side of midnight.
constexpr std::int64_t kEvening = kDay2 - 10 * kMinute;
constexpr std::int64_t kMorning = kDay2 + 10 * kMinute;

// Anything left beside the day files but their locks.
std::vector<std::string> leftovers(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        // Lock files are let through because a run leaves them in place; the lock test below opens
        // one after its first run has ended.
        if (name.starts_with(".") && !name.ends_with(".lock")) {
            found.push_back(name);
        }
    }
    return found;
}

RunResult underStrace(const std::string& dir, const std::string& inject,
                      const std::vector<std::string>& args) {
    // The call's name is the part before the first colon: "fsync:signal=SIGKILL:when=2" gives
    // "fsync", and only that call is traced.
    const std::string call = inject.substr(0, inject.find(':'));
    // The options -qq and -o /dev/null keep strace's own messages and trace out of the output,
    // since a test compares the run's standard error to the letter. With -f, calls made on other
    // threads are reached too.
    std::vector<std::string> all = {kStrace,
                                    "-f",
                                    "-qq",
                                    "-o",
                                    "/dev/null",
                                    "-e",
                                    "trace=" + call,
                                    "-e",
                                    "inject=" + inject,
                                    RECTOOL_BINARY,
                                    "archive",
                                    "--no-progress"};
    all.insert(all.end(), args.begin(), args.end());
    // LeakSanitizer cannot work in a process that is already being traced and would fail the run,
    // so leak detection is off here.
    return runProgram(all, dir, {"ASAN_OPTIONS=detect_leaks=0"});
}

// The archive of the evening, and what archiving the morning into it gives.
struct TwoStates {
    // The state once evening.rec is archived, which is also where each injected run starts.
    DirSnapshot before;
    DirSnapshot after;
};

// Uses root R, which the fault tests do not touch afterwards. The checks are EXPECT and not ASSERT
// because an ASSERT cannot be used in a function that returns a value.
TwoStates archiveTwice(const TempDir& dir) {
    saveSpan(dir.file("evening.rec"), kEvening, kDay2 + 5 * kMinute);
    saveSpan(dir.file("morning.rec"), kDay2 - 5 * kMinute, kMorning);
    EXPECT_EQ(archiveRun(dir.path(), {"R", "evening.rec"}).status, 0);
    TwoStates states;
    states.before = dayFiles(dir.file("R"));
    EXPECT_EQ(archiveRun(dir.path(), {"R", "morning.rec"}).status, 0);
    states.after = dayFiles(dir.file("R"));
    return states;
}

TEST(ArchiveKilled, LeavesEveryDayFileAsItWasOrAsItIsAfterAndARerunCompletes) {
    if (kStrace.empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    const TwoStates states = archiveTwice(dir);
    // While writing beside a file, before and after its flush, after a
    // rename, and at the third file.
    for (const char* kill : {"pwrite64:signal=SIGKILL:when=1", "fsync:signal=SIGKILL:when=1",
                             "rename:signal=SIGKILL:when=1", "fsync:signal=SIGKILL:when=2",
                             "rename:signal=SIGKILL:when=3", "pwrite64:signal=SIGKILL:when=3"}) {
        // Each kill starts from the evening's archive alone, so nothing left by the kill before it
        // can affect this one.
        fs::remove_all(dir.file("K"));
        ASSERT_EQ(archiveRun(dir.path(), {"K", "evening.rec"}).status, 0);
        const RunResult killed = underStrace(dir.path(), kill, {"K", "morning.rec"});
        // Also catches an injection that never fired: a run that makes fewer calls than `when`
        // asks for would finish with status 0.
        EXPECT_NE(killed.status, 0) << kill;
        const DirSnapshot left = dayFiles(dir.file("K"));
        for (const auto& [name, bytes] : left) {
            // A folder has no bytes to compare.
            if (bytes == "<dir>") {
                continue;
            }
            const auto before = states.before.find(name);
            const bool asBefore = before != states.before.end() && before->second == bytes;
            // Files may differ in state from one another, but each must match one of the two
            // exactly. A name in neither state makes at() throw, which fails the test too.
            EXPECT_TRUE(asBefore || states.after.at(name) == bytes) << kill << ": " << name;
        }
        const RunResult rerun = archiveRun(dir.path(), {"K", "morning.rec"});
        EXPECT_EQ(rerun.status, 0) << kill << "\n" << rerun.err;
        // The rerun starts from whatever the kill left and must reach the same bytes as the
        // undisturbed pair of runs, without the killed run's files beside them.
        EXPECT_EQ(dayFiles(dir.file("K")), states.after) << kill;
        EXPECT_EQ(leftovers(dir.file("K")), std::vector<std::string>{}) << kill;
    }
}

TEST(ArchiveFaults, LeaveTheDayFileAsItWasOnAFullDiskOrAFailedFlush) {
    if (kStrace.empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    const TwoStates states = archiveTwice(dir);
    struct Case {
        const char* inject;
        const char* reason;
    };
    // The reasons are the system's texts for ENOSPC and EIO, which the run puts at the end of its
    // message.
    for (const Case& c : {Case{"pwrite64:error=ENOSPC:when=1", "No space left on device"},
                          Case{"fsync:error=EIO:when=1", "Input/output error"}}) {
        fs::remove_all(dir.file("F"));
        ASSERT_EQ(archiveRun(dir.path(), {"F", "evening.rec"}).status, 0);
        const RunResult failed = underStrace(dir.path(), c.inject, {"F", "morning.rec"});
        EXPECT_EQ(failed.status, 1) << c.inject;
        // The day before holds nothing new.
        EXPECT_EQ(failed.err,
                  "rectool: F/" + dayFile(1, kDay2) + ": cannot be written: " + c.reason + "\n");
        // Channels 2 and 3 have new samples as well, yet their files must also be as before: after
        // channel 1's failure the run archives nothing more.
        EXPECT_EQ(dayFiles(dir.file("F")), states.before) << c.inject;
        // No rerun comes before this check. A run that gets an error, unlike a killed one, has to
        // remove its own unfinished file.
        EXPECT_EQ(leftovers(dir.file("F")), std::vector<std::string>{}) << c.inject;
    }
}

// Reads the number behind the last "day files: ", which is 11 characters long; stoll stops at the
// space after the digits. "6 day files: 27000 samples added" gives 27000. Without a totals line in
// the plural the result is -1, which spoils the sum the caller checks.
std::int64_t addedIn(const std::string& report) {
    const std::size_t totals = report.rfind("day files: ");
    return totals == std::string::npos ? -1 : std::stoll(report.substr(totals + 11));
}

TEST(ArchiveRunsAtOnce, LoseAndDoubleNothing) {
    TempDir dir;
    saveSpan(dir.file("evening.rec"), kEvening, kDay2 + 5 * kMinute);
    saveSpan(dir.file("morning.rec"), kDay2 - 5 * kMinute, kMorning);
    // How the two runs interleave differs from round to round, so the race is tried three times,
    // each on an empty root.
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(dir.file("A"));
        const int one = startArchive(dir.path(), {"A", "evening.rec"}, dir.file("one.txt"));
        const int two = startArchive(dir.path(), {"A", "morning.rec"}, dir.file("two.txt"));
        EXPECT_EQ(waitFor(one), 0);
        EXPECT_EQ(waitFor(two), 0);
        const std::vector<std::uint8_t> first = readFile(dir.file("one.txt"));
        const std::vector<std::uint8_t> second = readFile(dir.file("two.txt"));
        // Each recording holds 27000 samples over three channels, 54000 in all, of which 18000 are
        // shared. Which run adds the shared ones is open, so only the sum, 36000, is fixed.
        EXPECT_EQ(addedIn({first.begin(), first.end()}) + addedIn({second.begin(), second.end()}),
                  2 * kChannels * 6000);
        for (std::int32_t c = 1; c <= kChannels; ++c) {
            EXPECT_EQ(readDayFile(dir.file("A/" + dayFile(c, kDay1))),
                      expectedSamples(c, kEvening, kDay2));
            EXPECT_EQ(readDayFile(dir.file("A/" + dayFile(c, kDay2))),
                      expectedSamples(c, kDay2, kMorning));
        }
    }
}

// Whether the process has the file open.
bool holdsOpen(pid_t pid, const std::string& path) {
    // Linux lists a process's open files here as symbolic links. If the folder cannot be opened,
    // as when the process is gone, the loop has nothing to visit and the answer is false.
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        // The links hold resolved paths, so the path asked for is made canonical before the two
        // are compared.
        if (fs::read_symlink(entry.path(), error) == fs::canonical(path, error)) {
            return true;
        }
    }
    return false;
}

TEST(ArchiveLeftovers, AreRemovedOnlyByTheRunThatHoldsTheDayFilesLock) {
    TempDir dir;
    const std::int64_t ten = kDay1 + 10 * kHour;
    saveSpan(dir.file("ten.rec"), ten, ten + kMinute);
    ASSERT_EQ(archiveRun(dir.path(), {"A", "--channels", "1", "ten.rec"}).status, 0);
    const DirSnapshot archived = dayFiles(dir.file("A"));
    const std::string day = dir.file("A/" + dayFile(1, kDay1));
    const std::string folder = fs::path(day).parent_path().string();
    const std::string name = fs::path(day).filename().string();
    // What a killed run left, and a live run holding the lock with its
    // file beside the day file.
    const std::string left = folder + "/." + name + ".partial-999999-1";
    writeFile(left, std::vector<std::uint8_t>(4096, 0x55));
    // Opened without O_CREAT, so this also requires that the first run left its lock file behind.
    const int lock = open((folder + "/." + name + ".lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const pid_t run =
        startArchive(dir.path(), {"A", "--channels", "1", "ten.rec"}, dir.file("out.txt"));
    // Looks every 10 ms, at most 6000 times, so for about a minute.
    for (int i = 0; i < 6000 && !holdsOpen(run, folder + "/." + name + ".lock"); ++i) {
        usleep(10000);
    }
    EXPECT_TRUE(holdsOpen(run, folder + "/." + name + ".lock"));
    // The test still holds the lock at this point, so the run may not have removed the file yet.
    EXPECT_TRUE(fs::exists(left));
    // An explicit unlock frees the lock at once, even if another descriptor shares the open file;
    // close alone would not.
    ASSERT_EQ(flock(lock, LOCK_UN), 0);
    close(lock);
    EXPECT_EQ(waitFor(run), 0);
    // The run reads the same recording again and has nothing to add, yet it must clean up once it
    // has the lock.
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(dayFiles(dir.file("A")), archived);
}

}  // namespace
