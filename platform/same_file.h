#pragma once

#include <optional>
#include <string>
#include <vector>

// Whether two paths name one file, however they are spelt (relative or absolute, through a
// symbolic link, "..", a second hard link), and the one check every face makes before it
// writes: no output may be a file the run reads or another output. Plain C++.
namespace kestrova {

// The path with links, "." and ".." resolved as far as it exists, the rest made absolute as
// written: two spellings of one place give one text, also before the file is made.
std::string CanonicalFilePath(const std::string& path);

// True when `a` and `b` name one file: the same device and file number when both exist,
// else the same canonical path.
bool SameFile(const std::string& a, const std::string& b);

// A file a face reads or writes, with what it is to the user ("the results store",
// "--junit").
struct RoleFile {
    std::string role;
    std::string path; // empty: not given
};

// The first output that is one file with an input or with another output, told as
// "--html r.db is the results store r.db"; nothing when every output is a file of its own.
// Made before anything is written, so a refused run leaves every file as it was.
std::optional<std::string> OutputOverInput(const std::vector<RoleFile>& inputs,
                                           const std::vector<RoleFile>& outputs);

} // namespace kestrova
