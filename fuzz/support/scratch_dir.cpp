#include "support/scratch_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/require.h"

namespace {

std::string temporaryRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
}

}  // namespace

ScratchDir::ScratchDir() {
    std::string pattern = temporaryRoot() + "/rec2txt-fuzz-XXXXXX";
    require(mkdtemp(pattern.data()) != nullptr, "a private temporary directory");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, std::span<const std::uint8_t> bytes) const {
    // A new file each time: a file emptied and written again is flushed to
    // the disk on close, which would slow every input down to the disk.
    remove(name);
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out), "the recording is written");
}

std::vector<std::uint8_t> ScratchDir::read(const std::string& name) const {
    // In one read: byte by byte, the fuzzer's instrumentation would cost more
    // than the run under test.
    std::ifstream in(path(name), std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(in), "a file of the run is read back");
    return bytes;
}

void ScratchDir::remove(const std::string& name) const {
    std::error_code ignored;
    std::filesystem::remove(path(name), ignored);
}

std::vector<std::string> ScratchDir::names() const {
    std::vector<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        result.push_back(entry.path().filename().string());
    }
    std::sort(result.begin(), result.end());
    return result;
}

InScratchDir::InScratchDir(const ScratchDir& dir) : previous_(open(".", O_RDONLY | O_DIRECTORY)) {
    require(previous_ >= 0 && chdir(dir.path_.c_str()) == 0, "entering the scratch directory");
}

InScratchDir::~InScratchDir() {
    require(fchdir(previous_) == 0, "leaving the scratch directory");
    close(previous_);
}
