/*
 * Gives the settings tests their files: it finds and reads stored fixtures, and TempDir lends a
 * test a folder that lasts as long as the object.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kestrova::test {

inline std::filesystem::path fixturePath(const std::string& name) {
    return std::filesystem::path(KT_SETTINGS_FIXTURES) / name;
}

// Binary mode keeps CR LF pairs intact for byte comparisons. A file that cannot be opened reads as
// an empty string.
inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string readFixture(const std::string& name) {
    return readBytes(fixturePath(name));
}

// A fresh empty folder for one test, removed again at the end of the test.
class TempDir {
public:
    explicit TempDir(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / ("kt_settings_" + name)) {
        // Clears what an interrupted run may have left.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // Using the error code overload keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace kestrova::test
