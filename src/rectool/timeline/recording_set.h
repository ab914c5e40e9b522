// rectool/timeline: the recordings a command names, as one timeline, walked. Uses output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rec2txt/header.h"
#include "rec2txt/recording.h"
#include "rec2txt/result.h"
#include "rec2txt/timeline.h"

// The recordings of one timeline: one recorder's files, read in the order
// of their first full times (equal ones by name), all of one channel count
// and sample rate. Every header is read before anything is written; the
// recordings are opened again one at a time for their walks, so that a
// year of files holds no more than one open at once.

namespace rectool {

struct SetMember {
    std::string path;
    std::optional<rec2txt::UnixMs> firstTime;  // of its first good block; none: no block
    std::uint64_t bytes = 0;                   // its size, 0 for a pipe
    // A recording its caller holds open (the Python module's): walked again
    // from a copy of this descriptor, not by its path.
    int descriptor = -1;
};

// A recording that salvage left out, and why.
struct LeftOutRecording {
    std::string path;
    std::string why;
};

struct RecordingSet {
    std::vector<SetMember> members;                   // in timeline order
    rec2txt::FileHeader header{};                     // of the first member
    std::size_t leftOut = 0;                          // recordings reported and left out (salvage)
    std::vector<LeftOutRecording> leftOutRecordings;  // those, in the order given
    // The recordings that can be read only once (standard input, a FIFO,
    // /dev/stdin on a pipe), by path: kept open from their headers on, for
    // a second opening would wait for a writer or find the data gone.
    std::vector<std::pair<std::string, rec2txt::Recording>> readOnce;

    // The earliest first time, on whose UTC day a time of day lies.
    [[nodiscard]] std::optional<rec2txt::UnixMs> firstTime() const;
    [[nodiscard]] std::uint64_t totalBytes() const;
    [[nodiscard]] std::vector<std::string> paths() const;
};

// Opens each recording's header and looks at its first block. A recording
// that cannot be opened or whose header is unusable ends it, after its
// message, or with salvage is reported and left out; recordings that do
// not agree with the first in channels and sample rate end it. Nothing
// after the message.
[[nodiscard]] std::optional<RecordingSet> openRecordingSet(const std::vector<std::string>& paths,
                                                           bool salvage);

// The set of one recording that the caller holds open, and keeps open
// while the set is walked.
[[nodiscard]] rec2txt::Result<RecordingSet> setOfOpenRecording(const std::string& path,
                                                               const rec2txt::Recording& recording);

// Opens a member again for its walk: the same recording, still with a
// usable header of the set's channels and rate (else recordingChanged).
[[nodiscard]] rec2txt::Result<rec2txt::Recording> reopenMember(RecordingSet& set,
                                                               const SetMember& member);

}  // namespace rectool
