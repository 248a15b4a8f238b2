#include "platform/bounded_read.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#if defined(__unix__)
#include <sys/stat.h>
#endif

namespace kestrova {
namespace {

namespace fs = std::filesystem;

std::string toUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// What reaches a reader of outside files: each kind either read whole or refused with the
// system's reason, and never an exception, a wait or a read without end.
TEST(BoundedRead, EachKindOfPathIsReadOrRefusedWithAReason) {
    const fs::path dir =
        fs::temp_directory_path() / ("kt_bounded_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "folder.INI");
    constexpr std::uint64_t kCap = 4096;
    { std::ofstream(dir / "at_cap.INI", std::ios::binary) << std::string(kCap, 'x'); }
    { std::ofstream(dir / "over_cap.INI", std::ios::binary) << std::string(kCap + 1, 'x'); }

    struct Case {
        std::string path;
        BoundedRead::Status status;
        std::string reason;
    };
    std::vector<Case> cases{
        {toUtf8(dir / "missing.INI"), BoundedRead::Status::Missing, ""},
        {toUtf8(dir / "at_cap.INI"), BoundedRead::Status::Read, ""},
        {toUtf8(dir / "over_cap.INI"), BoundedRead::Status::Refused, "larger than 4096 bytes"},
        {toUtf8(dir / "folder.INI"), BoundedRead::Status::Refused, "Is a directory"},
    };
#if defined(__unix__)
    // A pipe with no writer would block an ordinary open for ever.
    ASSERT_EQ(::mkfifo(toUtf8(dir / "pipe.INI").c_str(), 0600), 0);
    cases.push_back({toUtf8(dir / "pipe.INI"), BoundedRead::Status::Refused,
                     "Not a regular file (a device, pipe or socket)"});
    cases.push_back({"/dev/zero", BoundedRead::Status::Refused,
                     "Not a regular file (a device, pipe or socket)"});
#endif
#if defined(__linux__)
    // A regular file whose read fails with an I/O error: address 0 is never mapped.
    cases.push_back({"/proc/self/mem", BoundedRead::Status::Refused, std::strerror(EIO)});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BoundedRead read;
        ASSERT_NO_THROW(read = ReadFileBounded(c.path, kCap));
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.reason, c.reason);
        EXPECT_EQ(read.bytes.size(), c.status == BoundedRead::Status::Read ? kCap : 0u);
    }
    EXPECT_EQ(TooLargeReason(1024 * 1024), "larger than 1 MiB");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

} // namespace
} // namespace kestrova
