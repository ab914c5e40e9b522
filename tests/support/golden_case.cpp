/*
 * Loads and rewrites golden cases, each a directory of small files under REC2TXT_GOLDEN_DIR. A
 * name from the sorted listing picks the directory to read, and the name kept in the GoldenCase
 * picks the one to write. Reading gives defaults for absent result files and writing creates them,
 * so a case that has only args can be read, filled in and written back.
 */
#include "support/golden_case.h"

#include <algorithm>
#include <filesystem>

#include "support/text_file.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGoldenDir = REC2TXT_GOLDEN_DIR;

// Every regular file under dir by its relative path; none when dir is absent.
std::map<std::string, std::string> filesUnder(const fs::path& dir) {
    std::map<std::string, std::string> files;
    if (!fs::exists(dir)) {
        return files;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), dir).string()] = readText(entry.path());
        }
    }
    return files;
}

}  // namespace

std::vector<std::string> goldenCaseNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(kGoldenDir)) {
        if (entry.is_directory()) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

GoldenCase readGoldenCase(const std::string& name) {
    const fs::path dir = kGoldenDir / name;
    GoldenCase golden;
    golden.name = name;
    golden.args = linesOf(readText(dir / "args"));
    // A new case has only its args until its expected bytes are written.
    golden.out = fs::exists(dir / "stdout") ? readText(dir / "stdout") : "";
    golden.err = fs::exists(dir / "stderr") ? readText(dir / "stderr") : "";
    // std::stoi stops at the newline that writeGoldenResults adds. The default of -1 lies outside
    // the 0 to 255 of a process's exit status.
    golden.status = fs::exists(dir / "status") ? std::stoi(readText(dir / "status")) : -1;
    golden.fixtures = filesUnder(dir / "fixtures");
    golden.files = filesUnder(dir / "files");
    return golden;
}

void writeGoldenResults(const GoldenCase& golden) {
    const fs::path dir = kGoldenDir / golden.name;
    writeText(dir / "stdout", golden.out);
    writeText(dir / "stderr", golden.err);
    writeText(dir / "status", std::to_string(golden.status) + "\n");
    // Emptied first, or a file from earlier results that golden no longer holds would stay
    // expected.
    fs::remove_all(dir / "files");
    for (const auto& [name, bytes] : golden.files) {
        fs::create_directories((dir / "files" / name).parent_path());
        writeText(dir / "files" / name, bytes);
    }
}
