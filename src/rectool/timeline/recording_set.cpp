/*
 * Reads enough of each named recording to check it and learn its first time, sorts the usable ones
 * into one timeline, and later hands them out again one at a time. openRecordingSet() keeps path,
 * time and size and lets the open file go, except for recordings that cannot be read twice, which
 * stay open in readOnce. reopenMember() takes such a recording out of readOnce, or else opens the
 * path or a copy of the caller's descriptor and checks that the header still fits the set.
 */
#include "rectool/timeline/recording_set.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "rectool/output/messages.h"
#include "rectool/timeline/input.h"
#include "toolkit/timeline_order.h"

namespace rectool {

namespace {

void report(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "rectool: %s: %s\n", path.c_str(), why.c_str());
}

std::string shapeOf(const rec2txt::FileHeader& header) {
    return joined(std::to_string(header.numChannels), " channels at ",
                  std::to_string(header.sampleRate), " per second");
}

// A recording that cannot be part of the set: with salvage it is left out.
bool refuseOrLeaveOut(RecordingSet& set, const std::string& path, const std::string& why,
                      bool salvage) {
    // The result tells the caller whether to go on with the next path (true) or give up the set
    // (false). The stored reason is the plain why, without "; left out".
    report(path, salvage ? why + "; left out" : why);
    if (salvage) {
        ++set.leftOut;
        set.leftOutRecordings.push_back({path, why});
    }
    return salvage;
}

}  // namespace

std::optional<rec2txt::UnixMs> RecordingSet::firstTime() const {
    std::optional<rec2txt::UnixMs> earliest;
    for (const SetMember& member : members) {
        // A member without a block has no first time and is passed over, so the result is empty
        // when no member has one.
        if (member.firstTime && (!earliest || *member.firstTime < *earliest)) {
            earliest = member.firstTime;
        }
    }
    return earliest;
}

std::uint64_t RecordingSet::totalBytes() const {
    std::uint64_t total = 0;
    for (const SetMember& member : members) {
        total += member.bytes;
    }
    return total;
}

std::vector<std::string> RecordingSet::paths() const {
    std::vector<std::string> all;
    for (const SetMember& member : members) {
        all.push_back(member.path);
    }
    return all;
}

std::optional<RecordingSet> openRecordingSet(const std::vector<std::string>& paths, bool salvage) {
    RecordingSet set;
    std::optional<std::string> firstPath;
    for (const std::string& path : paths) {
        rec2txt::Result<rec2txt::Recording> recording = openInput(path);
        const rec2txt::Status usable =
            recording ? rec2txt::checkHeader(recording->header()) : recording.status();
        if (!usable.ok()) {
            if (!refuseOrLeaveOut(set, path, whyUnusable(path, recording, usable), salvage)) {
                return std::nullopt;
            }
            continue;
        }
        // The measure is the first usable recording in the order given, since sorting comes after
        // the loop. A mismatch ends the set even with salvage.
        if (firstPath && !toolkit::sameTimelineShape(set.header, recording->header())) {
            report(path,
                   joined(shapeOf(recording->header()), ", where ", *firstPath, " has ",
                          shapeOf(set.header), ": the recordings of one timeline must agree"));
            return std::nullopt;
        }
        const auto first = toolkit::firstFullTime(*recording);
        if (!first) {
            report(path, describeFailure(first.status()));
            return std::nullopt;
        }
        if (!firstPath) {
            firstPath = path;
            set.header = recording->header();
        }
        // This must come before the move below, which would leave no recording to ask for its
        // size.
        set.members.push_back({path, *first, recording->fileSize().value_or(0)});
        if (path == "-" || !recording->seekable()) {
            set.readOnce.emplace_back(path, std::move(*recording));
        }
    }
    std::stable_sort(set.members.begin(), set.members.end(),
                     [](const SetMember& a, const SetMember& b) {
                         return toolkit::comesBefore({a.firstTime, a.path}, {b.firstTime, b.path});
                     });
    return set;
}

rec2txt::Result<RecordingSet> setOfOpenRecording(const std::string& path,
                                                 const rec2txt::Recording& recording) {
    const auto first = toolkit::firstFullTime(recording);
    if (!first) {
        return first.status();
    }
    RecordingSet set;
    set.header = recording.header();
    set.members.push_back({path, *first, recording.fileSize().value_or(0), recording.descriptor()});
    return set;
}

namespace {

rec2txt::Result<rec2txt::Recording> openMember(const SetMember& member) {
    if (member.descriptor < 0) {
        return rec2txt::Recording::open(member.path);
    }
    // The duplicate can be closed without closing the caller's descriptor, but the two share one
    // file offset.
    const int copy = fcntl(member.descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return rec2txt::failed(rec2txt::Error::cannotOpen, errno);
    }
    return rec2txt::Recording::adopt(copy);
}

}  // namespace

rec2txt::Result<rec2txt::Recording> reopenMember(RecordingSet& set, const SetMember& member) {
    // A kept recording is taken out of the set, so it can be had from here only once. It is moved
    // from before erase(), which makes kept invalid, and its header was already checked when the
    // set was made.
    for (auto kept = set.readOnce.begin(); kept != set.readOnce.end(); ++kept) {
        if (kept->first == member.path) {
            rec2txt::Recording recording(std::move(kept->second));
            set.readOnce.erase(kept);
            return recording;
        }
    }
    rec2txt::Result<rec2txt::Recording> recording = openMember(member);
    // The file at the path may have been replaced since the set was made, so its header has to
    // pass the same tests again.
    if (recording && (!rec2txt::checkHeader(recording->header()).ok() ||
                      !toolkit::sameTimelineShape(set.header, recording->header()))) {
        return rec2txt::failed(rec2txt::Error::recordingChanged);
    }
    return recording;
}

}  // namespace rectool
