#pragma once

#include <map>
#include <string>
#include <vector>

// Every entry under a directory by its relative path: the bytes of each
// regular file, and a marker for anything else ("<dir>", "-> target" for a
// symbolic link, "<other>"). Two snapshots are equal when a run changed no
// file and created or removed nothing.
using DirSnapshot = std::map<std::string, std::string>;

DirSnapshot snapshot(const std::string& dir);
