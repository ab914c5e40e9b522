#pragma once

#include <string>
#include <vector>

// The words of a command line as a documentation example writes it: blanks
// separate them, and double or single quotes hold blanks within one.
std::vector<std::string> shellWords(const std::string& line);
