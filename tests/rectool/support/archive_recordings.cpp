/*
 * Writes recordings with computed values, runs rectool archive on request, and reads miniSEED
 * files back for comparison. A test that passes the same Values function to saveSpan and
 * expectedSamples can compare the latter's map with what readDayFile gets through mseed2sac.
 * recordSpans and samplesIn walk the records' headers instead. startArchive returns while its
 * process may still be running, and waitFor then collects it.
 */
#include "rectool/support/archive_recordings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "rec2txt/iso_time.h"
#include "rectool/support/field_checks.h"
#include "rectool/support/rectool_run.h"
#include "support/recording_writer.h"

extern char** environ;

namespace archive {

namespace fs = std::filesystem;

// The remainder keeps values from -1000 to 1000 for instants from 1970 on. At t = 1000, i is 10:
// channel 1 gives 10 * 20 - 1000 = -800 and channel 2 gives 10 * 33 - 1000 = -670.
std::int16_t valueAt(std::int64_t t, std::int32_t channel) {
    const std::int64_t i = t / kMsPerSample;
    return static_cast<std::int16_t>((i * (7 + 13 * channel)) % 2001 - 1000);
}

void saveSpan(const std::string& path, std::int64_t startMs, std::int64_t endMs, Values values) {
    HeaderFields header;
    header.sampleRate = 1000 / kMsPerSample;
    header.samplesPerSecond = header.sampleRate * kChannels;
    header.numChannels = kChannels;
    RecordingWriter writer(header);
    for (std::int64_t block = startMs; block < endMs; block += kMinute) {
        // The last block may be short: a span of 150000 ms gives blocks of 600, 600 and 300
        // samples per channel.
        const std::int64_t end = std::min(block + kMinute, endMs);
        std::vector<std::int16_t> interleaved;
        for (std::int64_t t = block; t < end; t += kMsPerSample) {
            for (std::int32_t c = 1; c <= kChannels; ++c) {
                interleaved.push_back(values(t, c));
            }
        }
        BlockFields fields;
        // The tick is the milliseconds since midnight UTC and the date whole seconds since 1970,
        // so only the tick keeps a fraction of a second.
        fields.blockTick = static_cast<std::uint32_t>(block % 86400000);
        fields.blockDate = static_cast<std::uint32_t>(block / 1000);
        writer.block(fields, interleaved);
    }
    writer.save(path);
}

std::string dayFile(std::int32_t channel, std::int64_t t) {
    const rec2txt::CivilTime day = rec2txt::civilTime(t);
    char name[128];
    // The day of the year is padded to three digits, so the fifth of January gives 005.
    std::snprintf(name, sizeof name, "%lld/XX/STA/BH%d.D/XX.STA..BH%d.D.%lld.%03u",
                  static_cast<long long>(day.year), channel, channel,
                  static_cast<long long>(day.year), day.dayOfYear);
    return name;
}

Samples readDayFile(const std::string& path) {
    Samples samples;
    for (const sac::File& file : field::throughMseed2sac(RECTOOL_MSEED2SAC, readFile(path))) {
        // DELTA is a float in seconds, and 0.1 is not exact in it; rounding gives a step of
        // exactly 100 ms.
        const auto step = static_cast<std::int64_t>(std::lround(file.floats[sac::DELTA] * 1000));
        for (std::size_t i = 0; i < file.samples.size(); ++i) {
            const auto [at, added] =
                samples.emplace(file.startMs() + static_cast<std::int64_t>(i) * step,
                                static_cast<std::int32_t>(file.samples[i]));
            EXPECT_TRUE(added) << path << " holds two samples at " << at->first;
        }
    }
    return samples;
}

// endMs itself is left out, as in saveSpan: one second from startMs gives 10 samples.
Samples expectedSamples(std::int32_t channel, std::int64_t startMs, std::int64_t endMs,
                        Values values) {
    Samples samples;
    for (std::int64_t t = startMs; t < endMs; t += kMsPerSample) {
        samples.emplace(t, values(t, channel));
    }
    return samples;
}

std::vector<RecordSpan> recordSpans(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    std::vector<RecordSpan> spans;
    // Each record's length is 2 to the power of its exponent, so 9 steps 512 bytes. A tail under
    // 64 bytes is ignored.
    for (std::size_t at = 0; at + 64 <= bytes.size();) {
        const field::Record record = field::recordAt(bytes.data() + at);
        spans.push_back(
            {record.startMs, record.startMs + std::int64_t{record.samples - 1} * kMsPerSample});
        at += std::size_t{1} << record.lengthExponent;
    }
    return spans;
}

RunResult archiveRun(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"archive", "--no-progress"};
    all.insert(all.end(), args.begin(), args.end());
    return runRectool(all, dir);
}

int startArchive(const std::string& dir, const std::vector<std::string>& args,
                 const std::string& out, const std::string& err) {
    std::vector<std::string> all = {RECTOOL_BINARY, "archive", "--no-progress"};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of all, which must not change or go away before
    // posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order added, so relative out and err paths are opened inside dir.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Blocks until the process ends, and reaps it, so call it once for each pid. A process ended by
// signal 9 gives 137.
int waitFor(int pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::int64_t samplesIn(const std::string& path) {
    std::error_code error;
    if (!fs::exists(path, error)) {
        return 0;
    }
    const std::vector<std::uint8_t> bytes = readFile(path);
    std::int64_t samples = 0;
    for (std::size_t at = 0; at + 64 <= bytes.size();) {
        const field::Record record = field::recordAt(bytes.data() + at);
        samples += record.samples;
        at += std::size_t{1} << record.lengthExponent;
    }
    return samples;
}

DirSnapshot dayFiles(const std::string& root) {
    DirSnapshot files = snapshot(root);
    std::erase_if(files, [](const auto& entry) {
        // Only the last part of the path is tested, so a file under a directory with a leading dot
        // stays.
        const std::string name = fs::path(entry.first).filename().string();
        return name.starts_with(".");
    });
    return files;
}

}  // namespace archive
