#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rectool/archive/archive_store.h"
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
    ArchiveFormat(FieldLayout layout, std::vector<MseedStream> streams, ArchiveStore& store)
        : layout_(std::move(layout)), streams_(std::move(streams)), store_(store) {}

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
};

// The samples gathered by day file, and their merging.
class ArchiveGathering final : public FormatOutput {
  public:
    ArchiveGathering(const std::vector<MseedStream>& streams, ArchiveStore& store)
        : streams_(streams), store_(store) {}

    void write(std::string_view made) override;
    [[nodiscard]] bool ok() const override { return store_.error() == 0; }
    [[nodiscard]] int error() const override { return store_.error(); }
    [[nodiscard]] std::string failedName() const override { return store_.failedPath(); }
    [[nodiscard]] std::string failureText() const override;
    // Merges every day file gathered.
    [[nodiscard]] bool close() override;
    // Merges the day files whose spans end at or before `before`.
    bool mergeBefore(rec2txt::UnixMs before);

  private:
    using Key = std::pair<rec2txt::UnixMs, std::size_t>;  // span start, channel
    void gather(std::size_t channel, rec2txt::UnixMs startMs, std::string_view samples);

    const std::vector<MseedStream>& streams_;
    ArchiveStore& store_;
    std::map<Key, std::vector<NewRun>> gathered_;
    std::size_t gatheredBytes_ = 0;
};

}  // namespace rectool
