#pragma once

#include <map>
#include <string>
#include <vector>

// A golden case: one run of rec2txt and the exact bytes it gives, kept as a
// directory of tests/golden/ (its README.md tells the layout).
struct GoldenCase {
    std::string name;                             // the directory's name
    std::vector<std::string> args;                // args: one argument a line
    std::string out;                              // stdout
    std::string err;                              // stderr
    int status = 0;                               // status
    std::map<std::string, std::string> fixtures;  // fixtures/: put beside demo.rec first
    std::map<std::string, std::string> files;     // files/: what the run creates or changes
};

// The names of all cases, in order.
std::vector<std::string> goldenCaseNames();

GoldenCase readGoldenCase(const std::string& name);

// Rewrites the bytes a case expects (stdout, stderr, status and files/) from
// golden; its args and fixtures are left as they are.
void writeGoldenResults(const GoldenCase& golden);
