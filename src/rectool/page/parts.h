#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rec2txt/timeline.h"
#include "rec2txt/timeline_reader.h"
#include "rectool/model/channel_figures.h"
#include "rectool/output/sink.h"
#include "rectool/page/marks.h"
#include "rectool/page/page_options.h"

// Pieces of the summaries that the page of one recording and the page of
// a timeline of several share: counted words, table rows, the table of the
// channels' figures, and lists of findings linked to their marks.

namespace rectool {

// Findings of each kind listed by name; the rest are counted.
inline constexpr std::size_t kListed = 100;
// Rows up to which a long table is open.
inline constexpr std::size_t kOpenRows = 200;

// "1 gap", "2 gaps".
[[nodiscard]] std::string plural(std::uint64_t n, const char* one, const char* many);

// A row of a table of fields: its name and its value, escaped.
void fieldRow(std::string& out, const std::string& name, const std::string& value);

// The banner at the head of a page: damaged when anything is listed as
// damage, else findings when anything is listed as a finding, else clean,
// with what is listed.
void writeBannerOf(const std::vector<std::string>& damage, const std::vector<std::string>& findings,
                   Sink& out);

// The table of the figures of the channels drawn, each named as names
// says and linked to its plot; of the samples in the window where the page
// is of one.
[[nodiscard]] std::string channelTable(const std::vector<ChannelFigures>& channels,
                                       const PagePlots& plots, const PageOptions& options,
                                       const std::vector<std::string>& names);

// The findings of samples at full scale, a line per channel that has any,
// linked to its first mark.
[[nodiscard]] std::string clipFindings(const std::vector<ChannelFigures>& channels,
                                       const PlotMarks& marks);

// One status run's finding item, its words given as they are.
[[nodiscard]] std::string statusFindingItem(const rec2txt::StatusRun& run,
                                            const std::string& words);
[[nodiscard]] std::string moreStatusRuns(std::size_t more);

// Lists findings of one kind with links to their marks; the i-th finding
// lies in the mark whose range of numbers holds i.
class FindingList {
  public:
    FindingList(std::string& out, const char* cls, const std::vector<Mark>& marks,
                std::string prefix)
        : out_(out), cls_(cls), marks_(marks), prefix_(std::move(prefix)) {}

    void add(const std::string& text, rec2txt::UnixMs from, rec2txt::UnixMs to);
    // Counts the findings past the listed ones, as `what`.
    void finish(const char* what);

  private:
    std::string& out_;
    const char* cls_;
    const std::vector<Mark>& marks_;
    std::string prefix_;
    std::uint64_t seen_ = 0;
    std::size_t mark_ = 0;
};

// The runs of status bits that are set, as finding items linked to their
// place in the first plot's status band: the first kListed of them, with text(run)
// as each one's words, then how many more there are.
template <typename Runs, typename Text>
void addStatusFindings(std::string& out, const Runs& runs, Text text) {
    std::size_t listed = 0;
    runs.forEach([&](const rec2txt::StatusRun& run) {
        if (run.state == rec2txt::StatusState::clear || listed++ >= kListed) {
            return;
        }
        out += statusFindingItem(run, text(run));
    });
    if (listed > kListed) {
        out += moreStatusRuns(listed - kListed);
    }
}

}  // namespace rectool
