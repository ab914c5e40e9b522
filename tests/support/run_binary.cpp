/*
 * Starts a program as a child process, collects what it prints and how it ended, and supplies
 * scratch directories. The run functions all end in spawnAndWait, which builds the argument and
 * environment arrays, makes one pipe per output stream, has setUpStreams wire them to the child,
 * and lets drain read both until they end. The exit status is fetched after that, since a child
 * stuck on a full pipe would not exit. Failures to make a pipe, start the program or poll are
 * thrown as std::runtime_error, not reported in RunResult.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace {

// True when entry ("NAME=value") sets one of the names of others.
bool namedIn(const std::string& entry, const std::vector<std::string>& others) {
    // The equals sign stays part of the name, so "PATH=/bin" is matched by "PATH=/usr" but not by
    // "PATHS=/usr".
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& other : others) {
        if (other.compare(0, name.size(), name) == 0) {
            return true;
        }
    }
    return false;
}

// This process's environment less POSIXLY_CORRECT; extra entries take the
// place of inherited ones of the same name.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The filter covers inherited entries alone, so a test can still set POSIXLY_CORRECT
        // itself through extra. The 16 is the length of the name with its equals sign.
        if (std::strncmp(*entry, "POSIXLY_CORRECT=", 16) != 0 && !namedIn(*entry, extra)) {
            env.emplace_back(*entry);
        }
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers lead into the strings of texts, which must outlive the result and stay unchanged
// while it is in use. The closing null is how posix_spawn finds the end of the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// Reads both pipes to their ends without letting either fill up.
void drain(int outFd, int errFd, RunResult& result) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // outFd is -1 when the reader of standard output was closed beforehand; errFd is a real
    // descriptor in either case, hence the fixed 1.
    int open = (outFd >= 0 ? 1 : 0) + 1;
    char chunk[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            // Tested against 0 and not POLLIN: a pipe whose writers have gone without leaving data
            // reports POLLHUP alone, and skipping that would loop forever.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                // poll passes over negative descriptors, so the ended pipe drops out while the
                // other is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// The actions run in the child, in the order added, and leave this process's own descriptors
// alone.
void setUpStreams(posix_spawn_file_actions_t& actions, const Streams& streams, int outFd,
                  int errFd) {
    if (streams.closeInput) {
        posix_spawn_file_actions_addclose(&actions, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (streams.closeOutput) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else {
        // The copy made by dup2 lacks the close-on-exec flag of the original, so descriptor 1
        // survives into the program.
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    }
    if (streams.closeError) {
        posix_spawn_file_actions_addclose(&actions, 2);
    } else {
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    }
}

RunResult spawnAndWait(const std::vector<std::string>& args, const std::string& cwd,
                       const std::vector<std::string>& extraEnv, const Streams& streams) {
    std::vector<std::string> argv = args;
    std::vector<std::string> env = childEnvironment(extraEnv);
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envPointers = pointers(env);

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the program, which is left with just the
    // copies made for descriptors 1 and 2.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (streams.outputGone) {
        close(outPipe[0]);  // nobody will read what the program prints
        outPipe[0] = -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    setUpStreams(actions, streams, outPipe[1], errPipe[1]);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                                    envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its write ends before drain, or the pipes would never report their
    // end.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        if (outPipe[0] >= 0) {
            close(outPipe[0]);
        }
        close(errPipe[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    RunResult result;
    drain(outPipe[0], errPipe[0], result);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    // A program killed by signal 9 gives 137, as a shell would report it.
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return result;
}

}  // namespace

const char* rec2txtBinary() {
    return REC2TXT_BINARY;
}

RunResult runRec2txt(const std::vector<std::string>& args, const std::string& cwd,
                     const std::vector<std::string>& extraEnv) {
    std::vector<std::string> argv{REC2TXT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, cwd, extraEnv);
}

RunResult runUnprivileged(const std::vector<std::string>& args, const std::string& cwd) {
    if (geteuid() != 0) {
        return runProgram(args, cwd);
    }
    // setpriv replaces itself with the program, so the output and status are the program's own.
    // Root's supplementary groups are cleared because they could still grant access to files.
    std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                  "--clear-groups"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, cwd);
}

RunResult runProgram(const std::vector<std::string>& args, const std::string& cwd,
                     const std::vector<std::string>& extraEnv) {
    return spawnAndWait(args, cwd, extraEnv, Streams{});
}

RunResult runProgramWith(const std::vector<std::string>& args, const std::string& cwd,
                         const Streams& streams) {
    return spawnAndWait(args, cwd, {}, streams);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rec2txt-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X in place, so pattern holds the real path
    // afterwards. The directory gets mode 0700.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test process.
    std::filesystem::remove_all(path_, ignored);
}
