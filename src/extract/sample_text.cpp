#include "extract/sample_text.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "extract/header_phase.h"
#include "rec2txt/converter/sample_text.h"
#include "toolkit/same_file.h"

namespace {

// The buffer's size, and the smaller ones it falls back to where memory is
// short: the file's bytes are the same, written in smaller pieces.
constexpr std::size_t kBufferSizes[] = {std::size_t{1} << 20, std::size_t{1} << 16,
                                        std::size_t{1} << 12};
using rec2txt::kLongestSampleLine;

// Every sample line there can be, "%d\r\n" of each 16-bit value, so that
// writing a sample is one 8-byte copy. The lengths apart, the texts take
// half a megabyte and the lengths fit a core's nearest caches.
struct SampleLines {
    std::array<std::array<char, kLongestSampleLine>, 65536> text{};
    std::array<std::uint8_t, 65536> length{};
};

// None where memory is short: each line is then formatted as it comes.
const SampleLines* sampleLines() {
    static const std::unique_ptr<const SampleLines> lines = [] {
        std::unique_ptr<SampleLines> made(new (std::nothrow) SampleLines);
        for (std::int32_t value = -32768; made && value <= 32767; ++value) {
            const auto index = static_cast<std::uint16_t>(value);
            made->length[index] = static_cast<std::uint8_t>(rec2txt::formatSampleLine(
                made->text[index].data(), static_cast<std::int16_t>(value)));
        }
        return made;
    }();
    return lines.get();
}

// Records the reason of the first write that fails. errno is cleared first,
// so that a short write that sets none is not blamed on an earlier call.
void writeOut(SampleText& output, const char* bytes, std::size_t length) {
    if (output.error != 0) {
        return;  // nothing is written after a failed write
    }
    // Blocks for the range before it is written, so that the filesystem
    // need not find them write by write. The size stays as it is, so a
    // killed run or a full disk leaves no zero bytes behind what was
    // written; where the output cannot take it, the write does without.
    (void)fallocate(fileno(output.file.get()), FALLOC_FL_KEEP_SIZE,
                    static_cast<off_t>(output.offset), static_cast<off_t>(length));
    errno = 0;
    const std::size_t written = std::fwrite(bytes, 1, length, output.file.get());
    output.offset += written;
    if (written != length) {
        output.error = errno != 0 ? errno : EIO;
    }
}

void flush(SampleText& output) {
    if (output.used > 0) {
        writeOut(output, output.buffer.get(), output.used);
    }
    output.used = 0;
}

void append(SampleText& output, const char* bytes, std::size_t length) {
    if (output.capacity - output.used < length) {
        flush(output);
    }
    if (length > output.capacity) {
        writeOut(output, bytes, length);
        return;
    }
    std::memcpy(output.buffer.get() + output.used, bytes, length);
    output.used += length;
}

// The same as fopen(path, "wb"), but a regular file is not emptied: it is
// written over from its start and cut to its new length when it is closed
// or abandoned, so that it is emptied only once it is known not to be the
// recording, and an empty one is never truncated. (Truncating a file can
// make the filesystem wait on a discard, and flush the file when it is
// closed.)
std::FILE* createUnlessRecording(const char* path, int recordingFd, bool& isRecording,
                                 bool& isRegular) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    isRecording = toolkit::isSameFile(fd, recordingFd);
    struct stat info {};
    const bool usable = !isRecording && fstat(fd, &info) == 0;
    isRegular = usable && S_ISREG(info.st_mode);
    std::FILE* file = usable ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

// Of a regular file: cuts what is left of an earlier file behind what was
// written, then puts the header line in its place once its line lies within
// what was written. Returns false, with errno, when either fails.
bool settleRegularFile(SampleText& output) {
    const int fd = fileno(output.file.get());
    errno = 0;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return false;
    }
    const bool longer = static_cast<std::uint64_t>(info.st_size) > output.offset;
    if (longer && ftruncate(fd, static_cast<off_t>(output.offset)) != 0) {
        return false;
    }
    const std::string& line = output.headerLine;
    if (line.empty() || output.offset < output.headerOffset + line.size()) {
        return true;
    }
    const ssize_t put =
        pwrite(fd, line.data(), line.size(), static_cast<off_t>(output.headerOffset));
    if (put != static_cast<ssize_t>(line.size())) {
        errno = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

}  // namespace

rec2txt::Status openSampleText(SampleText& output, const char* path, int recordingFd) {
    // Before the file is made, so that a lack of memory leaves none.
    output.buffer.reset();
    for (const std::size_t size : kBufferSizes) {
        output.buffer.reset(new (std::nothrow) char[size]);
        if (output.buffer) {
            output.capacity = size;
            break;
        }
    }
    if (!output.buffer) {
        std::puts("Error allocating memory");
        return rec2txt::failed(rec2txt::Error::outOfMemory);
    }
    bool isRecording = false;
    bool isRegular = false;
    output.file.reset(createUnlessRecording(path, recordingFd, isRecording, isRegular));
    if (isRecording) {
        std::fputs("ERROR -- Output file is the input file\n", stderr);
        return rec2txt::failed(rec2txt::Error::outputIsRecording);
    }
    if (!output.file) {
        std::puts("Error opening output file for writing");
        return rec2txt::failed(rec2txt::Error::cannotOpen);
    }
    // The buffer does the gathering; the stream passes it straight to the file.
    std::setvbuf(output.file.get(), nullptr, _IONBF, 0);
    output.used = 0;
    output.offset = 0;
    output.error = 0;
    output.headerLast = isRegular;
    output.headerLine.clear();
    return {};
}

void writeHeading(SampleText& output, const char* heading) {
    append(output, heading, std::strlen(heading));
    append(output, "\r\n", 2);
}

int sendHeader(SampleText& output, std::uint32_t count, std::int32_t startMinute,
               std::int32_t startMsInMinute) {
    char line[rec2txt::kSampleTextHeaderCapacity];
    const std::size_t size =
        rec2txt::formatSampleTextHeader(line, count, msPerSample, startMinute, startMsInMinute);
    const auto length = static_cast<int>(size);
    if (!output.headerLast) {
        append(output, line, size);
        return length;
    }
    // A blank line of the same length holds the place: a run that is
    // killed leaves no count over samples it did not finish.
    output.headerLine.assign(line, size);
    output.headerOffset = output.offset + output.used;
    std::string blank(size - 2, ' ');
    blank += "\r\n";
    append(output, blank.data(), size);
    return length;
}

std::size_t formatSampleLines(std::span<const std::int16_t> samples, char* out) {
    const SampleLines* lines = sampleLines();
    char* at = out;
    if (lines == nullptr) {
        for (const std::int16_t sample : samples) {
            at += rec2txt::formatSampleLine(at, sample);
        }
        return static_cast<std::size_t>(at - out);
    }
    for (const std::int16_t sample : samples) {
        const auto value = static_cast<std::uint16_t>(sample);
        std::memcpy(at, lines->text[value].data(), kLongestSampleLine);
        at += lines->length[value];
    }
    return static_cast<std::size_t>(at - out);
}

void appendSampleLines(SampleText& output, std::span<const char> text) {
    // A line is appended while the buffer has room for the longest line,
    // and the buffer is written out before the first line that finds less.
    const std::size_t kLastLineStart = output.capacity - kLongestSampleLine;
    while (!text.empty()) {
        if (output.used > kLastLineStart) {
            flush(output);
        }
        // The lines that begin at or before kLastLineStart go in.
        const std::size_t lastStart = kLastLineStart - output.used;
        std::size_t cut = text.size();
        if (text.size() > lastStart + 1) {
            const void* lineEnd =
                std::memchr(text.data() + lastStart, '\n', text.size() - lastStart);
            cut =
                lineEnd == nullptr
                    ? text.size()
                    : static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1;
        }
        std::memcpy(output.buffer.get() + output.used, text.data(), cut);
        output.used += cut;
        text = text.subspan(cut);
    }
}

std::int32_t feedToOutput(SampleText& output, const ChannelSlots& userData, std::int32_t firstIndex,
                          std::int32_t lastIndex, std::int32_t channel) {
    const std::int16_t* samples = userData[static_cast<std::size_t>(channel - 1)].get();
    std::int32_t index = firstIndex;
    while (index <= lastIndex) {
        if (output.capacity - output.used < kLongestSampleLine) {
            flush(output);
        }
        // As many lines as surely fit the buffer, without a test per line.
        const auto room =
            static_cast<std::int32_t>((output.capacity - output.used) / kLongestSampleLine);
        const std::int32_t end = lastIndex - index < room ? lastIndex + 1 : index + room;
        output.used +=
            formatSampleLines(std::span(samples + index, static_cast<std::size_t>(end - index)),
                              output.buffer.get() + output.used);
        index = end;
    }
    return std::max(0, lastIndex - firstIndex + 1);
}

rec2txt::Status writeStatus(const SampleText& output) {
    return output.error == 0 ? rec2txt::Status{}
                             : rec2txt::failed(rec2txt::Error::writeFailed, output.error);
}

void reportWriteFailure(const rec2txt::Status& failure) {
    std::printf("Error writing output file: %s\n", std::strerror(failure.systemError));
}

rec2txt::Status reportedWriteStatus(const SampleText& output) {
    const rec2txt::Status status = writeStatus(output);
    if (!status.ok()) {
        reportWriteFailure(status);
    }
    return status;
}

rec2txt::Status closeSampleText(SampleText& output) {
    flush(output);
    // After a failed write too, so that the file is as written.
    if (output.headerLast && !settleRegularFile(output) && output.error == 0) {
        output.error = errno != 0 ? errno : EIO;
    }
    errno = 0;
    const int closed = std::fclose(output.file.release());
    if (closed != 0 && output.error == 0) {
        output.error = errno != 0 ? errno : EIO;
    }
    return writeStatus(output);
}

void abandonSampleText(SampleText& output) {
    if (output.file && output.headerLast) {
        (void)settleRegularFile(output);
    }
    output.file.reset();
}
