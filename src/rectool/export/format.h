#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rec2txt/timeline_reader.h"
#include "rectool/output/output.h"

// One format of a one-pass export (csv, tsv, miniSEED, SAC): what the
// workers make of each block's samples, in groups, and the outputs of a
// segment that the groups go to. The walk around it (the window, the
// segments, the reports, the output-name rule) is the export's.

namespace rectool {

// An output of the export, open for one segment.
class FormatOutput {
  public:
    virtual ~FormatOutput() = default;
    // Bytes that make() made for a group of this output.
    virtual void write(std::string_view made) = 0;
    [[nodiscard]] virtual bool ok() const = 0;
    [[nodiscard]] virtual int error() const = 0;  // errno of the first failure
    // The file that failed, where the output is many files; empty: its name.
    [[nodiscard]] virtual std::string failedName() const { return {}; }
    // The whole message of a failure, where the output is many files and
    // says which failed and how; empty: the output's name and error().
    [[nodiscard]] virtual std::string failureText() const { return {}; }
    // Writes what is left and closes; false when anything failed.
    [[nodiscard]] virtual bool close() = 0;
    // Ends an output that could not be completed, closed or not
    // (Output::discard): true when its file was removed.
    [[nodiscard]] virtual bool discard() = 0;
};

class FormatWriter {
  public:
    virtual ~FormatWriter() = default;

    // The groups the workers make of each block, and the outputs of a
    // segment that they go to.
    [[nodiscard]] virtual std::size_t groups() const = 0;
    [[nodiscard]] virtual std::size_t outputs() const { return groups(); }
    [[nodiscard]] virtual std::size_t outputOf(std::size_t group) const { return group; }
    // The name of an output of a segment (counted from 1) that begins at start.
    [[nodiscard]] virtual std::string outputName(std::size_t output, std::int32_t segment,
                                                 rec2txt::UnixMs start) const = 0;
    // The name of the channel an output holds alone, for the message of a
    // clash of names; empty when it holds several.
    [[nodiscard]] virtual std::string outputChannelName(std::size_t /*output*/) const { return {}; }
    // Whether names depend on the segments, so that no samples name no file.
    [[nodiscard]] virtual bool namesFromSegments() const = 0;
    // Whether a gap or an overlap between the samples written begins a segment.
    [[nodiscard]] virtual bool splitsAtSeams() const = 0;
    // Whether the format's times are those a trace implies (its first
    // sample's, then one interval a sample), so that a trace must end at a
    // time step: where, at a rate of exact sample times, a block's first
    // sample taken lies more than half an interval from the time the trace
    // implies for it. A format that splits at seams begins a segment there.
    [[nodiscard]] virtual bool endsTracesAtTimeSteps() const { return false; }

    // The most memory the outputs of a segment hold besides what the walk
    // hands them, as the walk's budget leaves it room.
    [[nodiscard]] virtual std::size_t outputMemory() const { return outputs() * kOutputMemory; }

    // The most bytes make() makes of one group of one block.
    [[nodiscard]] virtual std::size_t groupCapacity() const = 0;
    // On any worker: the group's bytes of the samples `wanted` of a block
    // (samplesPerChannel rows of numChannels), at `at`. Returns their end,
    // or nullptr when memory for them was lacking.
    virtual char* make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
                       rec2txt::SampleRange wanted,
                       std::span<const std::int16_t> samples) const = 0;
    // On the walking thread, before any worker makes a group: the instant
    // of the first sample the export writes.
    virtual void setOrigin(rec2txt::UnixMs /*first*/) {}

    // Whether the missing instants of a gap are written, as fill().
    [[nodiscard]] virtual bool fillsGaps() const { return false; }
    // Writes count missing instants from `from` on, one sample interval apart.
    virtual void fill(FormatOutput& /*out*/, std::size_t /*output*/, rec2txt::UnixMs /*from*/,
                      std::int64_t /*count*/) {}

    // Opens an output of a segment; its failure is in its error().
    [[nodiscard]] virtual std::unique_ptr<FormatOutput> open(std::size_t output,
                                                             const std::string& name,
                                                             rec2txt::UnixMs start) = 0;
};

}  // namespace rectool
