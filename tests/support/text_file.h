#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A whole file as bytes; both throw when the file cannot be read or written.
std::string readText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);

// The lines of a text, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);
