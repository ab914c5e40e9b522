/*
 * Expands a command's operands into the recordings they name: "@" and a path stand for the lines
 * of a list, a directory for its .rec files, and other operands for themselves. The helpers append
 * to one vector in operand order, and the first failure prints a message and ends the expansion
 * without a result.
 */
#include "rectool/timeline/input_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

namespace rectool {

namespace {

namespace fs = std::filesystem;

// Returns false in every case, so that a caller can report and fail in one expression.
bool complain(const std::string& message) {
    std::fprintf(stderr, "rectool: %s\n", message.c_str());
    return false;
}

bool addLines(std::istream& list, std::vector<std::string>& out) {
    for (std::string line; std::getline(list, line);) {
        // getline leaves the '\r' of a CRLF line end, which would become part of the path.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Skips blank lines, but leaves the spaces around a name, which may belong to it.
        if (line.find_first_not_of(" \t") != std::string::npos) {
            out.push_back(line);
        }
    }
    // Reaching the end sets eofbit and failbit but not badbit, so only a real read error counts.
    return !list.bad();
}

// "@-" reads the list from standard input, as find's output piped in.
bool addList(const std::string& listPath, std::vector<std::string>& out) {
    if (listPath == "-") {
        return addLines(std::cin, out) ||
               complain("the list of recordings on standard input cannot be read");
    }
    std::ifstream list(listPath);
    if (!list) {
        return complain(listPath +
                        ": the list of recordings cannot be read: " + std::strerror(errno));
    }
    return addLines(list, out) || complain(listPath + ": the list of recordings cannot be read");
}

bool addDirectory(const std::string& directory, std::vector<std::string>& out) {
    std::vector<std::string> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        std::error_code kind;
        // The match is exact, so ".REC" is passed over. With an error code, an entry whose kind
        // cannot be told is skipped without an exception.
        if (entry.path().extension() == ".rec" && entry.is_regular_file(kind)) {
            found.push_back(entry.path().string());
        }
    }
    if (error) {
        return complain(directory + ": the directory cannot be read: " + error.message());
    }
    if (found.empty()) {
        return complain(directory + ": the directory holds no .rec recording");
    }
    // A directory is iterated in no specified order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> expandInputs(const std::vector<std::string>& operands) {
    std::vector<std::string> inputs;
    for (const std::string& operand : operands) {
        std::error_code error;
        // A lone "@" is too short for a list and is treated like any other path. The last branch
        // adds the operand unchecked and yields true through the comma operator.
        const bool ok = operand.size() > 1 && operand[0] == '@' ? addList(operand.substr(1), inputs)
                        : operand != "-" && fs::is_directory(operand, error)
                            ? addDirectory(operand, inputs)
                            : (inputs.push_back(operand), true);
        if (!ok) {
            return std::nullopt;
        }
    }
    // A list read from standard input uses it as a recording would.
    if (std::count(inputs.begin(), inputs.end(), "-") +
            std::count(operands.begin(), operands.end(), "@-") >
        1) {
        // Reached by two of "-" and "@-" in any mix, including a "-" that came from a line of a
        // list.
        complain("- (standard input) may stand only once");
        return std::nullopt;
    }
    // Only lists can be empty: a directory without recordings is refused.
    if (inputs.empty()) {
        complain("the list names no recording");
        return std::nullopt;
    }
    return inputs;
}

}  // namespace rectool
