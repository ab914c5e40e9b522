#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A private directory for the files of one harness process, removed with
// everything in it when the process ends normally.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, std::span<const std::uint8_t> bytes) const;
    std::vector<std::uint8_t> read(const std::string& name) const;
    void remove(const std::string& name) const;
    // The names of the entries, sorted.
    std::vector<std::string> names() const;

  private:
    friend class InScratchDir;
    std::string path_;
};

// Makes the scratch directory the working directory for its lifetime, so
// that relative names in a command line stay inside it.
class InScratchDir {
  public:
    explicit InScratchDir(const ScratchDir& dir);
    ~InScratchDir();
    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;

  private:
    int previous_;
};
