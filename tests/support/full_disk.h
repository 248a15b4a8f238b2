#pragma once

// A real full disk for tests: a small tmpfs (64 KiB unless told) mounted on a fresh folder,
// filled to 0 bytes free on request, unmounted and removed at the end. Mounting needs root (or the right
// capability); where it is not permitted, skipReason() says why and the test skips.
#if defined(__linux__)

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kestrova::test {

class FullDisk {
public:
    // `size` as mount takes it: "64k", "2m".
    explicit FullDisk(const char* size = "64k") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kt_full_disk_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            skipReason_ = std::string("no folder for the mount: ") + std::strerror(errno);
            return;
        }
        dir_ = pattern;
        if (::geteuid() != 0) {
            skipReason_ = "not running as root: mounting a tmpfs is not permitted";
            return;
        }
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0,
                    (std::string("size=") + size).c_str()) != 0) {
            skipReason_ =
                std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~FullDisk() {
        if (mounted_) {
            ::umount2(dir_.c_str(), MNT_DETACH);
        }
        if (!dir_.empty()) {
            ::rmdir(dir_.c_str());
        }
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Empty when the disk is mounted and ready.
    const std::string& skipReason() const { return skipReason_; }

    std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }

    bool write(std::string_view name, std::string_view bytes) const {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return static_cast<bool>(out);
    }

    std::string read(std::string_view name) const {
        std::ifstream in(path(name), std::ios::binary);
        if (!in) {
            return "<unreadable>";
        }
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Writes zeros into a filler file until the disk refuses with ENOSPC, like
    // `dd if=/dev/zero of=DIR/filler bs=4k`; true when no byte is left free after it.
    bool fill() const {
        const int fd = ::open(path("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            return false;
        }
        const std::vector<char> zeros(4096, '\0');
        bool refused = false;
        for (int i = 0; i < 1024 && !refused; ++i) {
            if (::write(fd, zeros.data(), zeros.size()) < 0) {
                refused = errno == ENOSPC;
                break;
            }
        }
        ::close(fd);
        return refused && freeBytes() == 0;
    }

    unsigned long long freeBytes() const {
        struct statvfs info {};
        if (::statvfs(dir_.c_str(), &info) != 0) {
            return ~0ULL;
        }
        return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    }

    // The names in the folder, the filler included.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::string dir_;
    std::string skipReason_;
    bool mounted_ = false;
};

} // namespace kestrova::test

#endif
