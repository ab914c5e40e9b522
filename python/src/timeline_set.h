#pragma once

#include <rec2txt/rec2txt.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "block_decoding.h"
#include "timeline_scan.h"

// Several recordings of one recorder as one timeline: every header read
// and checked first, the recordings put in order by the toolkit's rule (the
// one rectool follows), then one scan over them all on the timeline reader,
// each recording going on from the one before it (TimelineCarry). The
// blocks of all of them make one Scan, so that the stretches of a read are
// planned as for one recording; each block, damage and run knows its
// recording. Recordings are opened one at a time, for their scan and for
// each read.

namespace recpy {

struct SetMember {
    std::string path;                          // as the system takes it
    std::optional<rec2txt::UnixMs> firstTime;  // of its first good block
    std::uint64_t bytes = 0;
    // What its scan found.
    std::uint64_t blocks = 0;  // good blocks
    std::uint64_t trailingBytes = 0;
};

// A recording that cannot be on the timeline, and why.
struct SetRefusal {
    std::string path;
    rec2txt::Status status;  // what the library failed with; ok for a disagreement
    // A header that blocks cannot be read with, kept for its report.
    std::optional<rec2txt::Recording> recording;
    // Set when it disagrees with the first recording in channels or rate.
    std::string disagreement;
};

struct SetOpening {
    std::vector<SetMember> members;  // in timeline order
    rec2txt::FileHeader shape{};     // of the first usable recording named
    std::vector<SetRefusal> leftOut;
    std::optional<SetRefusal> refusal;  // set when the timeline cannot be made
};

// Reads every header and first full time. An unopenable recording or an
// unusable header is a refusal, or with leaveOut is left out; a recording
// that disagrees with the first, or whose first block cannot be read, is
// always a refusal.
[[nodiscard]] SetOpening openSet(const std::vector<std::string>& paths, bool leaveOut);

// The recordings of the first and the last block of a run.
struct RunFiles {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

struct SetScan {
    Scan scan;                             // of all the recordings, in timeline order
    std::vector<std::uint32_t> blockFile;  // the recording of each block
    std::vector<std::uint32_t> damageFile;
    std::vector<RunFiles> alarmFiles;
    std::vector<RunFiles> statusRunFiles;
};

// A failure of a recording of the set: which one, and why.
struct MemberFailure {
    std::size_t member = 0;
    rec2txt::Status status;
};

// Scans the members in order; fills in each member's blocks and trailing
// bytes. A recording that no longer has the set's shape fails with
// recordingChanged.
[[nodiscard]] std::optional<MemberFailure> scanSet(std::vector<SetMember>& members,
                                                   const rec2txt::FileHeader& shape, SetScan& out);

// Opens a member for reading its blocks: fails with what opening fails
// with, or recordingChanged when it no longer has the set's shape.
[[nodiscard]] rec2txt::Result<rec2txt::Recording> openMember(const SetMember& member,
                                                             const rec2txt::FileHeader& shape);

// Decodes jobs over several recordings (in scan order), opening each in
// turn; jobFiles holds the recording of each job.
[[nodiscard]] std::optional<MemberFailure> decodeSetBlocks(const std::vector<SetMember>& members,
                                                           const rec2txt::FileHeader& shape,
                                                           std::span<const DecodeJob> jobs,
                                                           std::span<const std::uint32_t> jobFiles,
                                                           std::span<const std::int32_t> channels,
                                                           unsigned threads);

}  // namespace recpy
