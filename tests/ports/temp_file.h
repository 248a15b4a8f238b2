/*
 * Gives tests a private folder, file writing and reading in binary mode, and the path of fixture
 * files. A TempFolder makes its folder when built and deletes it with its contents when it goes
 * out of scope, so paths taken from it must not be used after that.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <random>

namespace kestrova::test {

// A file in a folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder() {
        // current_test_info is null outside a running test, so a TempFolder must be built inside
        // one.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("kt_ports_" + std::to_string(std::random_device{}()) + "_" +
                info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TempFolder() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(std::string_view name) const { return (dir_ / name).string(); }

    std::string write(std::string_view name, std::string_view bytes) const {
        const std::string file = path(name);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path dir_;
};

inline std::string fixturePath(std::string_view name) {
    return std::string(KT_PORTS_FIXTURES) + "/" + std::string(name);
}

inline std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace kestrova::test
