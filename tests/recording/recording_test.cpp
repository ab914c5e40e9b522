// Opening recordings and their headers through the library: what opening
// refuses, and what a header reports whole.

#include "rec2txt/recording.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "rec2txt/header.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

using rec2txt::Error;

TEST(OpenRecording, FailsOnlyWhenTheFileCannotBeReadAsFarAsAHeader) {
    TempDir dir;
    const RecordingWriter writer;
    // One byte less than a header, the longest file that still has to be refused as too short.
    writer.save(dir.file("short.rec"), rec2txt::kHeaderSize - 1);
    writer.save(dir.file("header-only.rec"));

    const auto missing = rec2txt::Recording::open(dir.file("missing.rec"));
    EXPECT_EQ(missing.status(), rec2txt::failed(Error::cannotOpen, ENOENT));
    EXPECT_EQ(rec2txt::Recording::open(dir.file("short.rec")).status().error, Error::shortHeader);
    // A directory can be opened for reading, but reading from it fails with EISDIR, so the error
    // is a failed read and not a failed open.
    EXPECT_EQ(rec2txt::Recording::open(dir.path()).status(),
              rec2txt::failed(Error::readFailed, EISDIR));
    EXPECT_TRUE(rec2txt::Recording::open(dir.file("header-only.rec")).ok());
}

TEST(OpenRecording, GivesEveryFieldAndTheDerivedValues) {
    TempDir dir;
    HeaderFields fields;
    fields.headerCheck = 0x0301;  // only the low byte is the mark
    fields.sampleRate = 200;
    fields.samplesPerSecond = 1600;
    fields.numChannels = 8;
    fields.numBlocks = 7;
    fields.lastBlockSize = 1234;
    fields.lastFileOffset = 99999;
    fields.firstBlockTime = 1'764'583'200;
    fields.lastBlockTime = 1'764'586'800;
    RecordingWriter(fields).save(dir.file("in.rec"));

    const auto recording = rec2txt::Recording::open(dir.file("in.rec"));
    ASSERT_TRUE(recording.ok());
    const rec2txt::FileHeader& header = recording->header();
    EXPECT_EQ(header.headerCheck, 0x0301U);
    EXPECT_EQ(header.sampleRate, 200);
    EXPECT_EQ(header.samplesPerSecond, 1600);
    EXPECT_EQ(header.numChannels, 8);
    EXPECT_EQ(header.numBlocks, 7);
    EXPECT_EQ(header.lastBlockSize, 1234);
    EXPECT_EQ(header.lastFileOffset, 99999U);
    EXPECT_EQ(header.firstBlockTime, 1'764'583'200U);
    EXPECT_EQ(header.lastBlockTime, 1'764'586'800U);
    // 1000 ms divided by 200 samples a second.
    EXPECT_EQ(header.msPerSample, 5);
    // A block covers a minute: 1600 * 60 is 96000 samples, whose flags take 12000 bytes, and one
    // more byte is added. The payload capacity allows two bytes for each of these samples, 192000.
    EXPECT_EQ(header.flagLen, 1600 * 60 / 8 + 1);
    EXPECT_EQ(header.payloadCapacity, 1600 * 120);
    // Passes although headerCheck as a whole is 0x0301, since its low byte is 1.
    EXPECT_TRUE(rec2txt::checkHeader(header).ok());
}

HeaderFields headerOf(std::uint32_t headerCheck, std::int32_t sampleRate,
                      std::int32_t samplesPerSecond, std::int32_t numChannels) {
    HeaderFields fields;
    fields.headerCheck = headerCheck;
    fields.sampleRate = sampleRate;
    fields.samplesPerSecond = samplesPerSecond;
    fields.numChannels = numChannels;
    return fields;
}

TEST(HeaderProblems, ComeWholeInTheConvertersOrder) {
    struct Case {
        const char* name;
        HeaderFields fields;
        std::vector<Error> problems;
    };
    const Case cases[] = {
        {"a good header", headerOf(1, 100, 300, 3), {}},
        {"everything wrong",
         headerOf(2, 0, 0, 9),
         {Error::badFormatMark, Error::sampleRateOutOfRange, Error::samplesPerSecondOutOfRange,
          Error::tooManyChannels}},
        {"no channels, a rate too high",
         headerOf(1, 1001, 300, 0),
         {Error::sampleRateOutOfRange, Error::noChannels}},
        {"samplesPerSecond past what a block buffer can size",
         headerOf(1, 100, rec2txt::kMaxSamplesPerSecond + 1, 3),
         {Error::samplesPerSecondOutOfRange}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWriter(c.fields).save(dir.file("in.rec"));
        const auto recording = rec2txt::Recording::open(dir.file("in.rec"));
        // Opening succeeds even with the bad headers. They are judged afterwards by headerProblems
        // and checkHeader, so code that opens a recording has to ask for that itself.
        ASSERT_TRUE(recording.ok());
        EXPECT_EQ(rec2txt::headerProblems(recording->header()), c.problems);
        // checkHeader reports just the first problem of the list, so the order in which
        // headerProblems gives them decides which error a caller sees.
        const Error first = c.problems.empty() ? Error::none : c.problems.front();
        EXPECT_EQ(rec2txt::checkHeader(recording->header()).error, first);
    }
}

TEST(AdoptRecording, ReadsAPipeForwardOnly) {
    RecordingWriter writer;
    const std::vector<std::uint8_t> bytes = writer.block(36'000'000, {1, 2, 3}).contents();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Writing from a second thread lets the reader empty the pipe meanwhile; in one thread the
    // write would block for good once a recording outgrew the pipe's buffer. Closing the end
    // afterwards gives the reader its end of file.
    std::thread feeder([&] {
        const ssize_t wrote = write(ends[1], bytes.data(), bytes.size());
        EXPECT_EQ(wrote, static_cast<ssize_t>(bytes.size()));
        close(ends[1]);
    });
    auto recording = rec2txt::Recording::adopt(ends[0]);
    ASSERT_TRUE(recording.ok());
    EXPECT_FALSE(recording->seekable());
    EXPECT_FALSE(recording->fileSize().has_value());
    EXPECT_EQ(recording->header().numChannels, 3);

    std::uint8_t byte = 0;
    std::size_t got = 0;
    const std::uint64_t last = bytes.size() - 1;
    EXPECT_TRUE(recording->readAt(last, {&byte, 1}, got).ok());  // reached by reading
    EXPECT_EQ(got, 1U);
    EXPECT_EQ(byte, bytes.back());
    // The read of the last byte has consumed what lies before it, and a pipe cannot go back, so an
    // earlier offset is refused, and so is offset 0 below.
    EXPECT_EQ(recording->readAt(rec2txt::kFirstBlockOffset, {&byte, 1}, got).error,
              Error::cannotReposition);
    EXPECT_EQ(recording->canReadFrom(0).error, Error::cannotReposition);
    // The thread uses bytes and ends by reference, so it has to finish before they go out of
    // scope; destroying a std::thread that was not joined would also end the program.
    feeder.join();
}

TEST(ErrorNames, AreDistinctForEveryError) {
    std::vector<std::string> names;
    const auto addRange = [&](Error first, Error last) {
        // Steps through the integers with both ends included, so the errors of a range must be
        // numbered without gaps. The reading errors and the tool errors are walked as two separate
        // ranges.
        for (int e = static_cast<int>(first); e <= static_cast<int>(last); ++e) {
            const auto error = static_cast<Error>(e);
            // This text is what describe gives for an error it has no words for.
            EXPECT_STRNE(rec2txt::describe(error), "an unknown error") << e;
            names.emplace_back(rec2txt::errorName(error));
        }
    };
    addRange(Error::none, Error::lastReadingError);
    addRange(Error::recordingChanged, Error::lastToolError);
    // adjacent_find compares neighbours, so equal names must first be sorted next to each other.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
