/*
 * Keeps an archive up to date while its recordings still grow, one look after another until a
 * signal comes or a step fails. Each look adds the new files of the given folders, then walks the
 * recordings whose size has changed: blocks past the last archived one become texts, which go to
 * the gathering and are merged into the store. Between looks the loop sleeps in poll() until a
 * signal, an inotify event or a timeout. How far each file is archived, and whether its end is
 * cut, stays in its Followed entry from one walk to the next.
 */
#include "rectool/archive/follow.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

#include "rec2txt/header.h"
#include "rec2txt/iso_time.h"
#include "rectool/archive/archive_format.h"
#include "rectool/export/group_texts.h"
#include "rectool/output/messages.h"
#include "rectool/timeline/input.h"
#include "rectool/timeline/recording_set.h"
#include "rectool/timeline/timeline_walk.h"
#include "toolkit/cpu_count.h"

namespace rectool {

namespace {

using Clock = std::chrono::steady_clock;

// A descriptor closed when it goes.
class Descriptor {
  public:
    // A negative number stands for no descriptor, and nothing is closed then; run() counts on this
    // when it polls and opens no inotify.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    // A copy would close the same number twice, the second time perhaps a descriptor opened since.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

// SIGINT and SIGTERM, blocked for the whole process from before any thread
// starts, read from a descriptor; the mask as it was when it goes.
class EndSignals {
  public:
    EndSignals() {
        sigset_t ends;
        sigemptyset(&ends);
        sigaddset(&ends, SIGINT);
        sigaddset(&ends, SIGTERM);
        // Without the block a SIGINT would take its usual action instead of waiting in the
        // descriptor, and could end the process in the middle of a merge. Threads started after
        // this inherit the mask.
        pthread_sigmask(SIG_BLOCK, &ends, &before_);
        fd_ = signalfd(-1, &ends, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;
    ~EndSignals() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    [[nodiscard]] int fd() const { return fd_; }
    // Whether one has come, without waiting.
    [[nodiscard]] bool came() {
        // Reading takes the signal off the descriptor, so the answer is kept: onBlock() may be the
        // one to find it, and the loops in run() must still see it afterwards.
        if (ended_) {
            return true;
        }
        signalfd_siginfo info{};
        // With no signal pending the nonblocking read gives -1, which is not the size of the
        // record, and the answer stays false.
        ended_ = ::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
        return ended_;
    }

  private:
    int fd_ = -1;
    sigset_t before_{};
    bool ended_ = false;
};

// What is remembered of one recording between walks. A FollowWalk holds a reference to its entry
// in followed_, so that vector may grow only between walks, as it does in findNewRecordings().
struct Followed {
    explicit Followed(std::string p) : path(std::move(p)) {}
    std::string path;
    std::uint64_t consumed = 0;  // the end of the last block archived
    // No file has the size -1, so the first look at a file finds a change, even when the file is
    // empty.
    std::int64_t size = -1;      // as last seen
    Clock::time_point grown = Clock::now();
    bool cutTail = false;                // bytes after the last whole block: a block being written
    bool settled = false;                // a cut tail reported as damage
    bool stopped = false;                // no longer followed
    std::set<std::uint64_t> damageSeen;  // offsets reported, with salvage
};

// One walk over a followed recording: the blocks after those archived.
class FollowWalk : public TimelineVisitor {
  public:
    FollowWalk(Followed& followed, ArchiveFormat& format, ArchiveGathering& gathering,
               const rec2txt::TimeWindow& window, std::int32_t msPerSample, bool salvage,
               ExportReport& messages, EndSignals& ends)
        : followed_(followed),
          format_(format),
          gathering_(gathering),
          window_(window),
          msPerSample_(msPerSample),
          salvage_(salvage),
          messages_(messages),
          ends_(ends),
          archived_(followed.consumed) {}

    // The file is opened anew for each walk, so blocks archived earlier can come by again; an
    // empty range spares the work on them.
    rec2txt::SampleRange wanted(const TimelineBlock& block) override {
        if (block.info.offset < archived_) {
            return {};
        }
        return rec2txt::samplesInWindow(window_, block.start, block.samplesPerChannel(),
                                        msPerSample_);
    }
    // Writes one text per group, in group order, one behind the other into the buffer given;
    // onBlock() splits them by the same number of groups. It changes no member, since several
    // threads may be working on blocks at once.
    std::size_t work(const TimelineBlock& block, rec2txt::SampleRange wanted,
                     std::span<const std::int16_t> samples, std::span<char> out) const override {
        GroupTextsWriter texts(out, format_.groups());
        for (std::size_t g = 0; g < format_.groups(); ++g) {
            texts.close(g, format_.make(g, texts.cursor(), block, wanted, samples));
        }
        return texts.size();
    }
    bool onBlock(const TimelineBlock& block, rec2txt::SampleRange wanted,
                 std::span<const char> made) override {
        if (block.info.offset < archived_) {
            return true;
        }
        // A block outside the window has nothing to write but still counts as consumed below, so
        // later walks pass it by as well.
        if (wanted.count > 0) {
            const bool written = forEachGroupText(made, format_.groups(),
                                                  [this](std::size_t, std::string_view text) {
                                                      gathering_.write(text);
                                                      return gathering_.ok();
                                                  });
            if (!written) {
                return false;
            }
        }
        // Moved on only once the block's texts are written. A block of 512 bytes at offset 4096
        // makes this 4608, the first offset the next walk takes; after a failed write it stays at
        // the block that failed.
        followed_.consumed =
            block.info.offset + static_cast<std::uint64_t>(block.info.info.blockSize);
        // Asked after the block is fully handed over, so a signal ends the walk between two blocks
        // and not within one.
        return !ends_.came();
    }
    bool onDamage(const Damage& damage) override {
        if (damage.cut) {
            followed_.cutTail = true;  // being written, until it settles
            return false;
        }
        // Damage before consumed was passed in an earlier walk. Damage behind the last good block
        // is not covered by consumed and comes by again whenever the file grows, so damageSeen
        // keeps it from being reported twice.
        if (damage.offset < followed_.consumed ||
            !followed_.damageSeen.insert(damage.offset).second) {
            return true;
        }
        damaged_ = true;
        messages_.note(joined(followed_.path, ": block ", std::to_string(damage.block),
                              " at offset ", std::to_string(damage.offset), ": ",
                              describeFailure(damage.reason),
                              salvage_ ? "; passed over (--salvage)"
                                       : "; following this recording stops here (--salvage "
                                         "goes on past it)"));
        if (!salvage_) {
            // The entry stays in followed_, but pass() returns at once for it from now on.
            followed_.stopped = true;
            return false;
        }
        return true;
    }

    [[nodiscard]] bool damaged() const { return damaged_; }

  private:
    Followed& followed_;
    ArchiveFormat& format_;
    ArchiveGathering& gathering_;
    rec2txt::TimeWindow window_;
    std::int32_t msPerSample_;
    bool salvage_;
    ExportReport& messages_;
    EndSignals& ends_;
    // Where the blocks archived before this walk end: read on the walking
    // thread, while the consumer moves followed_.consumed on.
    const std::uint64_t archived_;
    bool damaged_ = false;
};

// The run's state between passes.
class Follower {
  public:
    Follower(RecordingSet& set, const std::vector<std::int32_t>& channels,
             const ArchiveRequest& request, const FollowSettings& settings,
             std::vector<MseedStream> streams, ArchiveStore& store, ExportReport& messages)
        : set_(set),
          request_(request),
          settings_(settings),
          fields_(recordingLayout(set.header, channels)),
          streams_(std::move(streams)),
          store_(store),
          format_(fields_, streams_, store_, toolkit::threadCount(request.threads)),
          gathering_(streams_, store_, toolkit::threadCount(request.threads)),
          messages_(messages) {
        for (const SetMember& member : set.members) {
            followed_.emplace_back(member.path);
            known_.insert(member.path);
        }
    }

    // Archives and follows until a signal or a failure; false after a failure.
    bool run(const rec2txt::TimeWindow& window);
    [[nodiscard]] bool damaged() const { return damaged_; }

  private:
    void pass(Followed& followed, const rec2txt::TimeWindow& window);
    void findNewRecordings();
    bool watch(Descriptor& notify);
    [[nodiscard]] int waitMs() const;
    void settle(Followed& followed);
    void showProgress();

    RecordingSet& set_;
    const ArchiveRequest& request_;
    const FollowSettings& settings_;
    FieldLayout fields_;
    std::vector<MseedStream> streams_;
    ArchiveStore& store_;
    // Members are initialised in the order declared here: format_ is built from fields_, streams_
    // and store_, and gathering_ from the last two, so both must stay below them.
    ArchiveFormat format_;
    ArchiveGathering gathering_;
    ExportReport& messages_;
    EndSignals ends_;
    std::vector<Followed> followed_;
    std::set<std::string> known_;
    std::set<std::string> watchedFolders_;
    bool damaged_ = false;
    bool shown_ = false;
};

// One look at one recording: an unchanged size leads to settle(), a changed one to a walk. A file
// that stat() cannot reach is left as it is until the next look.
void Follower::pass(Followed& followed, const rec2txt::TimeWindow& window) {
    struct stat status {};
    if (followed.stopped || ::stat(followed.path.c_str(), &status) != 0) {
        return;
    }
    const auto size = static_cast<std::int64_t>(status.st_size);
    if (size == followed.size) {
        settle(followed);
        return;
    }
    // Noted before the file is opened, so bytes appended from here on show as a change at the next
    // look, even if this walk has read some of them; consumed keeps their blocks from being
    // archived again.
    followed.size = size;
    followed.grown = Clock::now();
    followed.settled = false;
    auto recording = openInput(followed.path);
    // A new recording whose header is still being written is looked at again.
    if (!recording || !rec2txt::checkHeader(recording->header()).ok()) {
        // An unfinished header is treated like a cut block, so that settle() reports it too once
        // the file has stopped growing.
        followed.cutTail = true;
        return;
    }
    const rec2txt::FileHeader& header = recording->header();
    // The format and the streams were made once, from the set's header, and serve every recording;
    // one with other channels or another rate cannot go through them.
    if (header.numChannels != set_.header.numChannels ||
        header.sampleRate != set_.header.sampleRate) {
        messages_.note(joined(followed.path,
                              ": not of the timeline's channels and rate; it is "
                              "not followed"));
        followed.stopped = true;
        damaged_ = true;
        return;
    }
    // The tail that was cut at the last look may be whole by now; the walk, or the bytes left over
    // after it, sets this again if not.
    followed.cutTail = false;
    FollowWalk walk(followed, format_, gathering_, window, set_.header.msPerSample,
                    settings_.salvage, messages_, ends_);
    WalkOptions options;
    options.afterDamage =
        settings_.salvage ? rec2txt::AfterDamage::resync : rec2txt::AfterDamage::stop;
    options.threads = request_.threads;
    // Room for the texts of all groups together, since work() puts them into one buffer.
    options.madeCapacity = groupTextsCapacity(format_.groups(), format_.groupCapacity());
    const WalkEnd end = walkTimeline(*recording, walk, options);
    damaged_ = damaged_ || walk.damaged();
    if (!end.failure.ok()) {
        messages_.note(joined(followed.path, ": ", describeFailure(end.failure)));
        followed.stopped = true;
        damaged_ = true;
    }
    if (end.trailingBytes > 0 && !followed.stopped) {
        followed.cutTail = true;
    }
    // Each block archived at once, not only when its day is over.
    static_cast<void>(gathering_.mergeBefore(std::numeric_limits<rec2txt::UnixMs>::max()));
}

// A cut block that has not grown for --settle seconds is damage.
void Follower::settle(Followed& followed) {
    // Each stillness is reported once. When the size changes, pass() clears settled and sets grown
    // anew, so with salvage a file that grows and stops again can be reported again.
    if (!followed.cutTail || followed.settled) {
        return;
    }
    const auto still = Clock::now() - followed.grown;
    // With a settle of 60, a file still for 59.9 seconds is left alone and one still for 60 is
    // reported.
    if (still < std::chrono::duration<double>(settings_.settle)) {
        return;
    }
    followed.settled = true;
    damaged_ = true;
    messages_.note(joined(followed.path, ": its last block is cut and the file has not grown for ",
                          std::to_string(static_cast<long long>(std::lround(settings_.settle))),
                          " s",
                          settings_.salvage ? "; it is still followed (--salvage)"
                                            : "; following this recording stops here"));
    followed.stopped = !settings_.salvage;
}

// Runs between walks, since adding to followed_ may move its entries. A folder that cannot be
// opened is skipped for this look.
void Follower::findNewRecordings() {
    for (const std::string& folder : settings_.folders) {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
        if (!dir) {
            continue;
        }
        std::vector<std::string> found;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            // The size test leaves out a file named just .rec, and the last test other hidden
            // files.
            if (name.size() > 4 && name.ends_with(".rec") && !name.starts_with(".")) {
                const std::string path = folder + (folder.ends_with("/") ? "" : "/") + name;
                struct stat status {};
                // A path that is not a regular file is not put into known_, so it is tested again
                // at the next look.
                if (known_.count(path) == 0 && ::stat(path.c_str(), &status) == 0 &&
                    S_ISREG(status.st_mode)) {
                    found.push_back(path);
                }
            }
        }
        // readdir() gives names in no set order; sorted, the new files of a folder are followed in
        // the order of their names.
        std::sort(found.begin(), found.end());
        for (const std::string& path : found) {
            known_.insert(path);
            followed_.emplace_back(path);
        }
    }
}

// Watches folders rather than files, so one watch tells of growth and of new files alike. It is
// called at each look, because new recordings may have come.
bool Follower::watch(Descriptor& notify) {
    std::set<std::string> folders(settings_.folders.begin(), settings_.folders.end());
    for (const Followed& followed : followed_) {
        const std::size_t slash = followed.path.rfind('/');
        // "data/a.rec" gives "data/", and a bare "a.rec" gives the current folder.
        folders.insert(slash == std::string::npos ? "." : followed.path.substr(0, slash + 1));
    }
    for (const std::string& folder : folders) {
        // The insertion comes first and tells whether the folder is new, so each name is given to
        // inotify once.
        if (watchedFolders_.insert(folder).second &&
            inotify_add_watch(notify.get(), folder.c_str(),
                              IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) < 0) {
            messages_.refused(joined(folder, ": cannot be watched: ", std::strerror(errno),
                                     "; --poll SECONDS looks at it instead"));
            return false;
        }
    }
    return true;
}

// Until the next look: the poll interval, the first cut block's settling,
// or none.
int Follower::waitMs() const {
    if (settings_.poll) {
        return static_cast<int>(std::ceil(*settings_.poll * 1000));
    }
    std::optional<Clock::time_point> next;
    for (const Followed& followed : followed_) {
        if (followed.cutTail && !followed.settled && !followed.stopped) {
            const auto at = followed.grown + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(settings_.settle));
            // The earliest deadline of all cut tails; value_or() makes the first one found its own
            // minimum.
            next = std::min(next.value_or(at), at);
        }
    }
    if (!next) {
        // poll() takes -1 as no timeout: with no cut block to settle, only a signal or a file
        // event ends the wait.
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now());
    // The cast drops parts of a millisecond, so one is added to wake after the deadline and not
    // just before it: 1499.6 ms left become 1499, then 1500. A deadline already past gives 0, and
    // an hour is the most, which fits an int; waking early costs just one more look.
    return static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 0, 3600000));
}

void Follower::showProgress() {
    if (!settings_.progress || !store_.lastAdded()) {
        return;
    }
    // The return to the line's start and the erasing code behind the text let each look overwrite
    // the line of the last one.
    std::fprintf(stderr, "\rrectool: archive: following %zu recordings, last sample %s\033[K",
                 followed_.size(), rec2txt::isoTime(*store_.lastAdded()).c_str());
    std::fflush(stderr);
    shown_ = true;
}

bool Follower::run(const rec2txt::TimeWindow& window) {
    if (ends_.fd() < 0) {
        messages_.refused(joined("signals cannot be waited for: ", std::strerror(errno)));
        return false;
    }
    Descriptor notify(settings_.poll ? -1 : inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!settings_.poll && notify.get() < 0) {
        messages_.refused(joined("inotify: ", std::strerror(errno),
                                 "; --poll SECONDS looks at the files instead"));
        return false;
    }
    while (!ends_.came()) {
        findNewRecordings();
        // The watches are set before the files are looked at, so growth after a file's stat()
        // leaves an event that wakes the poll() below.
        if (!settings_.poll && !watch(notify)) {
            return false;
        }
        for (std::size_t i = 0; i < followed_.size() && !ends_.came(); ++i) {
            pass(followed_[i], window);
            // pass() drops the result of mergeBefore(), so a merge or write that failed is noticed
            // here, before the next recording is begun.
            if (!gathering_.ok()) {
                return false;
            }
        }
        showProgress();
        // The signal descriptor is first, so that without inotify a count of 1 leaves out the
        // second entry.
        pollfd waits[2] = {{ends_.fd(), POLLIN, 0}, {notify.get(), POLLIN, 0}};
        if (::poll(waits, notify.get() >= 0 ? 2 : 1, waitMs()) < 0 && errno != EINTR) {
            return false;
        }
        // What inotify said is only a cue to look again.
        char events[4096];
        // Emptied before the next look: events left here would make each poll() return at once,
        // while a change that comes after the emptying wakes the next one. The loop ends because
        // the descriptor is nonblocking and the read fails when nothing is left.
        while (notify.get() >= 0 && ::read(notify.get(), events, sizeof events) > 0) {
        }
    }
    // Clears the progress line, so that later messages do not start behind it.
    if (shown_) {
        std::fprintf(stderr, "\r\033[K");
    }
    return gathering_.close();
}

}  // namespace

ArchiveOutcome followArchive(RecordingSet& set, const std::vector<std::int32_t>& channels,
                             const ArchiveRequest& request, const WindowTexts& window,
                             const FollowSettings& settings, ExportReport& messages) {
    std::optional<ArchivePlan> plan = planArchive(set, channels, request, messages);
    const std::optional<rec2txt::TimeWindow> resolved =
        plan ? resolveWindow(window, set.firstTime()) : std::nullopt;
    // Covers a plan that failed and a window that could not be resolved; the outcome then has
    // status 1 and no store is made.
    if (!resolved) {
        return {{}, request.replace, 1};
    }
    // Declared before the follower, which keeps a reference to it, and so destroyed after it.
    ArchiveStore store(std::move(plan->settings), namedRecordings(set), messages);
    Follower follower(set, channels, request, settings, std::move(plan->streams), store, messages);
    const bool ran = follower.run(*resolved);
    // A failed run gives 1 even if damage was met too; damage in a run that otherwise ended well
    // gives 2.
    return outcomeOf(store, !ran ? 1 : (follower.damaged() ? 2 : 0));
}

}  // namespace rectool
