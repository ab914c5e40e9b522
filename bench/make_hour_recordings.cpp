// Writes a recorder's hourly recordings for the benchmarks of timelines:
// HOURS files of one channel at 100 samples per second from 2026-12-01
// 00:00 UTC, each an hour of sixty one-minute blocks that follow each other
// without a gap. Each file is written sparse: the pages of its header that
// hold anything, then each block's info block; its flags and payload are
// left as holes, zeros, which the flags make one-byte samples of 0, so that
// a year of them is written quickly and takes little room. The files are named by their
// hour, DIRECTORY/2026-12-01T00.rec and on; DIRECTORY is made if it is not there.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/recording_writer.h"

namespace {

constexpr std::int32_t kRate = 100;
constexpr std::int32_t kBlocks = 60;
constexpr std::int32_t kPerBlock = kRate * 60;
constexpr std::uint32_t kFirstHour = 1796083200U;  // 2026-12-01 00:00:00 UTC
constexpr std::size_t kPage = 4096;

// Writes the pages of bytes that hold anything but zeros, at offset.
bool writeSparse(int fd, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kPage) {
        const std::size_t length = std::min(kPage, bytes.size() - at);
        bool zeros = true;
        for (std::size_t i = at; i < at + length && zeros; ++i) {
            zeros = bytes[i] == 0;
        }
        if (!zeros && pwrite(fd, bytes.data() + at, length, static_cast<off_t>(offset + at)) !=
                          static_cast<ssize_t>(length)) {
            return false;
        }
    }
    return true;
}

std::string hourName(std::uint32_t seconds) {
    const std::time_t when = seconds;
    std::tm utc{};
    gmtime_r(&when, &utc);
    char name[32];
    std::strftime(name, sizeof name, "%Y-%m-%dT%H.rec", &utc);
    return name;
}

bool writeHour(const std::string& path, std::uint32_t hourStart) {
    HeaderFields header;
    header.sampleRate = kRate;
    header.samplesPerSecond = kRate;
    header.numChannels = 1;
    header.firstBlockTime = hourStart;
    header.lastBlockTime = hourStart + (kBlocks - 1) * 60;
    const RecordingWriter shape(header);
    const auto flagLen = static_cast<std::uint64_t>(shape.flagLen());
    const std::uint64_t blockSize = 24 + flagLen + kPerBlock;  // every sample one byte
    const std::uint64_t first = 32036;
    header.numBlocks = kBlocks;
    header.lastBlockSize = static_cast<std::int32_t>(blockSize);
    header.lastFileOffset = static_cast<std::uint32_t>(first + (kBlocks - 1) * blockSize);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = writeSparse(fd, 0, RecordingWriter(header).headerBytes());
    for (std::int32_t b = 0; b < kBlocks && ok; ++b) {
        RawBlock raw;
        const std::uint32_t start = hourStart + static_cast<std::uint32_t>(b) * 60;
        raw.blockDate = start;
        raw.blockTick = (start % 86400U) * 1000U;
        const std::vector<std::uint8_t> info =
            infoBlockBytes(raw, static_cast<std::int32_t>(blockSize));
        const std::uint64_t at = first + static_cast<std::uint64_t>(b) * blockSize;
        ok = pwrite(fd, info.data(), info.size(), static_cast<off_t>(at)) ==
             static_cast<ssize_t>(info.size());
    }
    ok = ok && ftruncate(fd, static_cast<off_t>(first + kBlocks * blockSize)) == 0;
    return close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIRECTORY HOURS\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const long hours = std::strtol(argv[2], nullptr, 10);
    std::error_code made;
    std::filesystem::create_directories(directory, made);
    if (made) {
        std::fprintf(stderr, "%s: %s\n", directory.c_str(), made.message().c_str());
        return 1;
    }
    for (long h = 0; h < hours; ++h) {
        const auto start = kFirstHour + static_cast<std::uint32_t>(h) * 3600U;
        const std::string path = directory + "/" + hourName(start);
        if (!writeHour(path, start)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::printf("%s: %ld hourly recordings\n", directory.c_str(), hours);
    return 0;
}
