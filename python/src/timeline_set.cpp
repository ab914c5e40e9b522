/*
 * Opens a group of recordings as one timeline, scans them in order of time and decodes chosen
 * blocks from them. openSet checks and sorts the recordings; scanSet then walks them with a single
 * SetScanner, whose run tracker and carried reader state pass from one file to the next, so a run
 * can span recordings. Files are closed between these steps and opened again through openMember,
 * which checks that the header still fits. A recording's position in the sorted members serves as
 * its file number throughout, so that order must stay as it is after the scan.
 */
#include "timeline_set.h"

#include <algorithm>
#include <utility>

#include "toolkit/timeline_order.h"

namespace recpy {

namespace {

// The reads after the headers go through every file again, at offsets.
rec2txt::Result<rec2txt::Recording> openSeekable(const std::string& path) {
    rec2txt::Result<rec2txt::Recording> opened = rec2txt::Recording::open(path);
    if (opened && !opened->seekable()) {
        return rec2txt::failed(rec2txt::Error::cannotReposition);
    }
    return opened;
}

// For the message about a disagreement, such as "3 channels at 100 per second".
std::string shapeText(const rec2txt::FileHeader& header) {
    return std::to_string(header.numChannels) + " channels at " +
           std::to_string(header.sampleRate) + " per second";
}

// Where the run tracker hands on the runs that ended; their blocks are
// the scan's indexes plus one until the scan ends.
struct RunSink {
    Scan& scan;
    void onStatus(const rec2txt::StatusRun& run) { scan.statusRuns.push_back(run); }
    void onAlarm(const rec2txt::AlarmRun& run) { scan.alarms.push_back(run); }
};

// The walk over all the members, one at a time.
class SetScanner {
  public:
    // Keeps a reference to out, which must outlive the scanner and start empty, because block
    // indexes are taken from the size of its list.
    SetScanner(const rec2txt::FileHeader& shape, SetScan& out)
        : out_(out), runs_(shape.numChannels, shape.msPerSample) {}

    // To be called once for each member, in timeline order, with finish once after the last. Fills
    // in the member's counts.
    rec2txt::Status scanMember(const rec2txt::Recording& recording, SetMember& member,
                               std::uint32_t file);
    void finish();

  private:
    void addBlock(const rec2txt::TimelineBlock& block, std::uint32_t file);
    // Takes a run whose blocks are still scan indexes plus one, so it has to be called before
    // finish rewrites them.
    [[nodiscard]] RunFiles filesOf(const rec2txt::BlockRun& run) const {
        return {out_.blockFile[run.firstBlock - 1], out_.blockFile[run.lastBlock - 1]};
    }
    [[nodiscard]] std::uint64_t numberOf(std::uint64_t indexPlusOne) const {
        return out_.scan.blocks[indexPlusOne - 1].block.info.number;
    }

    // blockFile in here grows in step with scan.blocks, and damageFile with scan.damage: one entry
    // each at the same index.
    SetScan& out_;
    rec2txt::RunTracker runs_;
    rec2txt::TimelineCarry carry_;
    // The last block with samples so far, in whichever recording it was.
    std::optional<std::size_t> lastHeld_;
};

void SetScanner::addBlock(const rec2txt::TimelineBlock& block, std::uint32_t file) {
    Scan& scan = out_.scan;
    // The runs are followed on the scan's indexes, unique across recordings.
    rec2txt::TimelineBlock indexed = block;
    // Block numbers can repeat from one recording to the next, which would confuse the tracker.
    // After a recording of 3 blocks, the next one's first block is followed as 4, and numberOf(4)
    // later reads its own number back from blocks[3].
    indexed.info.number = scan.blocks.size() + 1;
    // The block is stored with its own number, and with lastHeld_ from before this block, so that
    // it points to an earlier one.
    scan.blocks.push_back({block, lastHeld_});
    out_.blockFile.push_back(file);
    RunSink sink{scan};
    runs_.add(indexed, sink);
    // Done after the push, when size() - 1 is this block's index. A block without samples leaves
    // lastHeld_ alone.
    if (block.samplesPerChannel() > 0) {
        lastHeld_ = scan.blocks.size() - 1;
    }
}

rec2txt::Status SetScanner::scanMember(const rec2txt::Recording& recording, SetMember& member,
                                       std::uint32_t file) {
    auto memory = rec2txt::BlockMemory::allocate(recording.header());
    if (!memory) {
        return memory.status();
    }
    // Starts from the state the previous recording ended with, so the first block here is placed
    // against the last one there. The reader works in the storage of memory, which must outlive
    // it.
    rec2txt::TimelineReader reader(recording, memory->storage(), rec2txt::AfterDamage::resync,
                                   carry_);
    for (;;) {
        switch (reader.next()) {
            case rec2txt::TimelineStep::block:
                addBlock(reader.block(), file);
                continue;
            case rec2txt::TimelineStep::damage:
                // The count of blocks before the damage runs over the whole timeline, not just
                // this recording.
                out_.scan.damage.push_back({reader.damage(), out_.scan.blocks.size()});
                out_.damageFile.push_back(file);
                continue;
            case rec2txt::TimelineStep::end:
                break;
            case rec2txt::TimelineStep::failed:
                // Leaves with the member's counts unset and part of its blocks already in the
                // scan, so the scan is of no use after a failure.
                return reader.failure();
        }
        // Reached only from the end step: the break above leaves just the switch, and this one
        // leaves the loop.
        break;
    }
    member.blocks = reader.goodBlocks();
    member.trailingBytes = reader.trailingBytes();
    out_.scan.trailingBytes += reader.trailingBytes();
    // Kept from the first recording that has one; later recordings do not replace it.
    if (!out_.scan.firstBlockStart) {
        out_.scan.firstBlockStart = reader.firstBlockStart();
    }
    carry_ = reader.carry();
    return {};
}

// Closes the runs still going, sorts the alarms and turns scan indexes into block numbers, in that
// order. It must run only once, since the rewritten numbers are no longer indexes.
void SetScanner::finish() {
    Scan& scan = out_.scan;
    RunSink sink{scan};
    runs_.finish(sink);
    // Alarms arrive as they end, so one over indexes 5 to 6 comes before one over 3 to 9. Sorting
    // puts them in the order they began, by channel where they began together. It needs the
    // indexes, as block numbers cannot be compared across recordings.
    std::stable_sort(scan.alarms.begin(), scan.alarms.end(),
                     [](const rec2txt::AlarmRun& a, const rec2txt::AlarmRun& b) {
                         return a.firstBlock != b.firstBlock ? a.firstBlock < b.firstBlock
                                                             : a.channel < b.channel;
                     });
    // From the scan's indexes to each recording's own block numbers.
    for (rec2txt::AlarmRun& run : scan.alarms) {
        out_.alarmFiles.push_back(filesOf(run));
        run.firstBlock = numberOf(run.firstBlock);
        run.lastBlock = numberOf(run.lastBlock);
    }
    for (rec2txt::StatusRun& run : scan.statusRuns) {
        out_.statusRunFiles.push_back(filesOf(run));
        run.firstBlock = numberOf(run.firstBlock);
        run.lastBlock = numberOf(run.lastBlock);
    }
}

}  // namespace

// Returns either a refusal, at the first recording that cannot be taken, or the members in
// timeline order. leaveOut spares only recordings that fail to open or have an unusable header; a
// disagreement in shape or a failure to find the first time still refuses the whole set.
SetOpening openSet(const std::vector<std::string>& paths, bool leaveOut) {
    SetOpening opening;
    std::optional<std::string> firstPath;
    for (const std::string& path : paths) {
        rec2txt::Result<rec2txt::Recording> recording = openSeekable(path);
        const rec2txt::Status usable =
            recording ? rec2txt::checkHeader(recording->header()) : recording.status();
        if (!usable.ok()) {
            SetRefusal refusal{path, usable, std::nullopt, {}};
            if (leaveOut) {
                opening.leftOut.push_back(std::move(refusal));
                continue;
            }
            // The opened recording goes along so that the caller can still show the fields of the
            // refused header.
            if (recording) {
                refusal.recording = std::move(*recording);
            }
            opening.refusal = std::move(refusal);
            return opening;
        }
        // Compared with the first usable recording in the order given; firstPath being set tells
        // that opening.shape holds one.
        if (firstPath && !toolkit::sameTimelineShape(opening.shape, recording->header())) {
            opening.refusal = SetRefusal{path,
                                         {},
                                         std::nullopt,
                                         shapeText(recording->header()) + ", where " + *firstPath +
                                             " has " + shapeText(opening.shape) +
                                             ": the recordings of one timeline must agree"};
            return opening;
        }
        const auto first = toolkit::firstFullTime(*recording);
        if (!first) {
            opening.refusal = SetRefusal{path, first.status(), std::nullopt, {}};
            return opening;
        }
        if (!firstPath) {
            firstPath = path;
            opening.shape = recording->header();
        }
        // A size that is not known is entered as 0.
        opening.members.push_back({path, *first, recording->fileSize().value_or(0)});
    }
    // Recordings that comesBefore ranks as equal keep the order in which they were given.
    std::stable_sort(opening.members.begin(), opening.members.end(),
                     [](const SetMember& a, const SetMember& b) {
                         return toolkit::comesBefore({a.firstTime, a.path}, {b.firstTime, b.path});
                     });
    return opening;
}

// A file may have been replaced since openSet saw it. If its header is now unusable or of another
// shape, that is reported as recordingChanged, while a plain failure to open keeps its own status.
rec2txt::Result<rec2txt::Recording> openMember(const SetMember& member,
                                               const rec2txt::FileHeader& shape) {
    rec2txt::Result<rec2txt::Recording> recording = openSeekable(member.path);
    if (recording && (!rec2txt::checkHeader(recording->header()).ok() ||
                      !toolkit::sameTimelineShape(shape, recording->header()))) {
        return rec2txt::failed(rec2txt::Error::recordingChanged);
    }
    return recording;
}

// Stops at the first failure and tells which member it was, without calling finish. Each recording
// is closed at the end of its pass, so one file is open at a time.
std::optional<MemberFailure> scanSet(std::vector<SetMember>& members,
                                     const rec2txt::FileHeader& shape, SetScan& out) {
    SetScanner scanner(shape, out);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const rec2txt::Result<rec2txt::Recording> recording = openMember(members[i], shape);
        const rec2txt::Status scanned =
            recording ? scanner.scanMember(*recording, members[i], static_cast<std::uint32_t>(i))
                      : recording.status();
        if (!scanned.ok()) {
            return MemberFailure{i, scanned};
        }
    }
    scanner.finish();
    return std::nullopt;
}

// Takes the jobs in stretches of the same file and opens each file once per stretch. With jobFiles
// 0, 0, 1, 1, 1 the stretches are jobs 0 to 1 and 2 to 4, so two openings. Files that alternate
// still decode correctly, but are opened again at each change. No jobs means nothing is opened.
// After a failure, earlier stretches have already been written to their destinations.
std::optional<MemberFailure> decodeSetBlocks(const std::vector<SetMember>& members,
                                             const rec2txt::FileHeader& shape,
                                             std::span<const DecodeJob> jobs,
                                             std::span<const std::uint32_t> jobFiles,
                                             std::span<const std::int32_t> channels,
                                             unsigned threads) {
    for (std::size_t first = 0; first < jobs.size();) {
        const std::uint32_t file = jobFiles[first];
        std::size_t last = first;
        while (last < jobs.size() && jobFiles[last] == file) {
            ++last;
        }
        const rec2txt::Result<rec2txt::Recording> recording = openMember(members[file], shape);
        const rec2txt::Status decoded =
            recording
                ? decodeBlocks(*recording, jobs.subspan(first, last - first), channels, threads)
                : recording.status();
        if (!decoded.ok()) {
            return MemberFailure{file, decoded};
        }
        first = last;
    }
    return std::nullopt;
}

}  // namespace recpy
