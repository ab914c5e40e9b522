#pragma once

#include <string>
#include <vector>

// What a run of the converter leaves: its console and its exit status.
struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or 128 + signal number
};

// Runs the built rec2txt with args (argv[1] onward) in directory cwd, with
// this process's environment less POSIXLY_CORRECT, plus extraEnv entries
// ("NAME=value"), which replace inherited ones of the same name.
RunResult runRec2txt(const std::vector<std::string>& args, const std::string& cwd = ".",
                     const std::vector<std::string>& extraEnv = {});

// Runs the program args[0] with args the same way as runRec2txt.
RunResult runProgram(const std::vector<std::string>& args, const std::string& cwd = ".",
                     const std::vector<std::string>& extraEnv = {});

// How the standard streams of a started program are set up. By default
// standard input reads /dev/null and both outputs are captured.
struct Streams {
    bool closeInput = false;   // started with descriptor 0 closed
    bool closeOutput = false;  // started with descriptor 1 closed
    bool closeError = false;   // started with descriptor 2 closed
    bool outputGone = false;   // standard output a pipe whose reader has left
};

RunResult runProgramWith(const std::vector<std::string>& args, const std::string& cwd,
                         const Streams& streams);

// The same, as the unprivileged user nobody when this process is root, so
// that file permissions hold for the program as they do for its users.
RunResult runUnprivileged(const std::vector<std::string>& args, const std::string& cwd);

// The path of the built rec2txt.
const char* rec2txtBinary();

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};
