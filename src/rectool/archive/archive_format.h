#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rectool/archive/archive_store.h"
#include "rectool/archive/piece_packer.h"
#include "rectool/export/field_layout.h"
#include "rectool/export/format.h"
#include "rectool/export/mseed/mseed_records.h"

// The archive as a format of the export's walk: the workers take each
// channel's samples of a block out, and the one output gathers them by
// channel and day file, cut at the day files' bounds, until the walk has
// passed the day file's span (or the samples gathered would take more
// than kGatheredMemory); then each gathered day file is merged into the
// archive, one after another.

namespace rectool {

inline constexpr std::size_t kGatheredMemory = std::size_t{512} << 20;

class ArchiveFormat final : public FormatWriter {
  public:
    // One stream a selected channel, in the layout's order.
    ArchiveFormat(FieldLayout layout, std::vector<MseedStream> streams, ArchiveStore& store,
                  unsigned threads)
        : layout_(std::move(layout)),
          streams_(std::move(streams)),
          store_(store),
          threads_(threads) {}

    [[nodiscard]] std::size_t groups() const override { return streams_.size(); }
    [[nodiscard]] std::size_t outputs() const override { return 1; }
    [[nodiscard]] std::size_t outputOf(std::size_t) const override { return 0; }
    [[nodiscard]] std::string outputName(std::size_t, std::int32_t,
                                         rec2txt::UnixMs) const override {
        return store_.root();
    }
    [[nodiscard]] bool namesFromSegments() const override { return false; }
    [[nodiscard]] bool splitsAtSeams() const override { return false; }
    [[nodiscard]] std::size_t groupCapacity() const override;
    char* make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
               rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const override;
    [[nodiscard]] std::unique_ptr<FormatOutput> open(std::size_t output, const std::string& name,
                                                     rec2txt::UnixMs start) override;

  private:
    FieldLayout layout_;
    std::vector<MseedStream> streams_;
    ArchiveStore& store_;
    unsigned threads_;
};

// The samples gathered by day file, and their merging. The samples of a
// day file that was not there when its first samples came are packed as
// they come, on threads of their own, while they follow each other in
// time; if the file is still not there at the merge, those records are
// the file, as a merge would have packed them.
class ArchiveGathering final : public FormatOutput {
  public:
    ArchiveGathering(const std::vector<MseedStream>& streams, ArchiveStore& store, unsigned threads)
        : streams_(streams), store_(store), packer_(threads) {}

    void write(std::string_view made) override;
    [[nodiscard]] bool ok() const override { return store_.error() == 0; }
    [[nodiscard]] int error() const override { return store_.error(); }
    [[nodiscard]] std::string failedName() const override { return store_.failedPath(); }
    [[nodiscard]] std::string failureText() const override;
    // Merges every day file gathered.
    [[nodiscard]] bool close() override;
    // Day files are whole whatever happens: nothing to remove.
    [[nodiscard]] bool discard() override { return false; }
    // Merges the day files whose spans end at or before `before`.
    bool mergeBefore(rec2txt::UnixMs before);

  private:
    using Key = std::pair<rec2txt::UnixMs, std::size_t>;  // span start, channel
    struct Gathered {
        explicit Gathered(std::int32_t msPerSample) : cutter(msPerSample) {}
        NewRuns runs;
        bool packing = false;  // packed as they come
        PieceCutter<TimedSamples> cutter;
        std::vector<std::shared_ptr<PiecePacker::Job>> jobs;
        std::optional<rec2txt::UnixMs> last;  // the last sample's instant
    };
    void gather(std::size_t channel, rec2txt::UnixMs startMs, std::string_view samples);
    void packAsItComes(const Key& key, Gathered& gathered, const NewRun& run);
    // Hands the last piece of a day file packed as it came to the packers.
    void finishPacking(const Key& key, Gathered& gathered);
    // The records packed of the day file; false, with none, when any failed.
    bool packedRecords(const Key& key, Gathered& gathered,
                       std::vector<std::vector<std::uint8_t>>& records);

    const std::vector<MseedStream>& streams_;
    ArchiveStore& store_;
    PiecePacker packer_;
    std::map<Key, Gathered> gathered_;
    std::size_t gatheredBytes_ = 0;
};

}  // namespace rectool
