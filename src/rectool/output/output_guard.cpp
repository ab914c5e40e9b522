/*
 * Keeps a run from writing over what it reads and from writing one file twice. Files are compared
 * by device and inode, so links and different spellings of a path count as the same file; for
 * outputs that do not exist yet, the resolved directory and name are compared instead. Inputs must
 * be registered first; then take() is asked for each output and returns a message to refuse it, or
 * nothing and remembers it for the calls that follow.
 */
#include "rectool/output/output_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "rectool/output/messages.h"

namespace rectool {

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

Identity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<Identity> identityOfDescriptor(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? std::optional(identityOf(info)) : std::nullopt;
}

// The file standard output writes to, when it is a regular file: a
// terminal or a pipe can be read and written without harm.
std::optional<Identity> standardOutputFile() {
    struct stat info {};
    if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return identityOf(info);
}

// Where a file of that name would be: its directory resolved, and its
// name, or where a symbolic link of that name leads, though it lead to no
// file yet: two names that lead to one file that an earlier output creates
// are one output.
std::string placeOf(const std::string& name, int links = 0) {
    const std::size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(name.c_str(), target.data(), target.size());
    // readlink cuts a long target without an error, so a length that fills the buffer counts as no
    // usable link. The limit of 40 ends a circle of links.
    if (length > 0 && static_cast<std::size_t>(length) < target.size() && links < 40) {
        target.resize(static_cast<std::size_t>(length));
        const bool relative = target.front() != '/';
        // A relative target starts from the link's own folder: out/a.csv linking to b.csv leads to
        // out/b.csv.
        return placeOf(relative && slash != std::string::npos ? directory + target : target,
                       links + 1);
    }
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(directory.c_str(), nullptr),
                                                               &std::free);
    // Where the directory cannot be resolved, its text as given stands in.
    return joined(resolved ? std::string_view(resolved.get()) : std::string_view(directory), "/",
                  base);
}

// "out.csv (segment 2)", or the name alone.
std::string described(const std::string& name, const std::string& label) {
    return label.empty() ? name : joined(name, " (", label, ")");
}

}  // namespace

OutputGuard::OutputGuard(const std::vector<int>& recordings) {
    for (const int fd : recordings) {
        if (const auto identity = identityOfDescriptor(fd)) {
            recordings_.push_back(*identity);
        }
    }
}

OutputGuard OutputGuard::forRecordings(const std::vector<std::string>& paths) {
    OutputGuard guard;
    for (const std::string& path : paths) {
        struct stat info {};
        // A path that cannot be looked up is left out and so matches no output.
        if ((path == "-" ? fstat(STDIN_FILENO, &info) : stat(path.c_str(), &info)) == 0) {
            guard.recordings_.push_back(identityOf(info));
        }
    }
    return guard;
}

void OutputGuard::alsoReads(const std::string& path, std::string what) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        others_.emplace_back(identityOf(info), std::move(what));
    }
}

std::optional<std::string> OutputGuard::take(const std::string& name, const std::string& label) {
    Taken taken{name, label, std::nullopt, name};
    // Standard output keeps the place "-", which no other name can have, as placeOf() puts a slash
    // in each result; a second output to "-" is so refused even on a pipe.
    if (name == "-") {
        taken.identity = standardOutputFile();
    } else {
        struct stat info {};
        // A failure leaves the identity empty, and the place alone decides.
        if (stat(name.c_str(), &info) == 0) {
            taken.identity = identityOf(info);
        }
        taken.place = placeOf(name);
    }
    if (taken.identity) {
        for (const Identity& recording : recordings_) {
            if (recording == *taken.identity) {
                return joined(name == "-" ? std::string_view("standard output") : name,
                              ": the output is the recording");
            }
        }
        for (const auto& [other, what] : others_) {
            if (other == *taken.identity) {
                return joined(name == "-" ? std::string_view("standard output") : name,
                              ": the output is ", what);
            }
        }
    }
    for (const Taken& before : taken_) {
        // The test of taken.identity is needed, as two empty optionals compare equal and two new
        // files would look like one. The place still matters for a file that exists by now: an
        // earlier output may have been taken before its file was created.
        if ((taken.identity && before.identity == taken.identity) || before.place == taken.place) {
            return joined(described(name, label), " and ", described(before.name, before.label),
                          " are one file: two outputs of the run would write it; give them names "
                          "of their own, such as with {segment} in --output-pattern");
        }
    }
    // Refused names are not remembered.
    taken_.push_back(std::move(taken));
    return std::nullopt;
}

std::optional<std::string> inputThatIsStandardOutput(const std::vector<std::string>& paths) {
    const std::optional<Identity> output = standardOutputFile();
    if (!output) {
        return std::nullopt;
    }
    for (const std::string& path : paths) {
        struct stat info {};
        const int status = path == "-" ? fstat(STDIN_FILENO, &info) : stat(path.c_str(), &info);
        // Two names of one file match, as does standard input redirected from the file that
        // standard output goes to.
        if (status == 0 && identityOf(info) == *output) {
            return path;
        }
    }
    return std::nullopt;
}

int refuseOutputIsRecording(const std::string& output, const std::string& recording) {
    // Goes to standard error, apart from data on standard output.
    std::fprintf(stderr, "rectool: %s: the output is the recording %s\n", output.c_str(),
                 recording == "-" ? "on standard input" : recording.c_str());
    return 1;
}

}  // namespace rectool
