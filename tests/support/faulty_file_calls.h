#pragma once

// The operating system's file calls with one of them made to fail the way a sick disk does,
// for tests of everything that saves through the proven write.
#include "platform/proven_file.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace kestrova::test {

inline std::string reasonOf(int code) {
    return std::strerror(code);
}

class FaultyCalls : public FileCalls {
public:
    enum class Fault {
        None,
        CreateFails,
        WriteNoSpace,        // the first write is refused: the disk is full
        ShortThenNoSpace,    // part of the bytes go, then the disk is full
        WriteClaimsAll,      // a write reports every byte but stores only half
        WriteMakesNoHeadway, // a write reports success with 0 bytes, forever
        SyncIo,
        CloseIo,
        SizeFails,
        RenameFails,
        FolderSyncFails,
    };
    explicit FaultyCalls(Fault fault) : fault_(fault) {}

    Failure inspect(const std::string& path, Info& info) override {
        return real_.inspect(path, info);
    }
    std::string resolveTarget(const std::string& path) override {
        return real_.resolveTarget(path);
    }
    Failure createNew(const std::string& path, std::optional<std::uint32_t> permissions,
                      Handle& handle) override {
        if (fault_ == Fault::CreateFails) {
            return reasonOf(EACCES);
        }
        return real_.createNew(path, permissions, handle);
    }
    Failure write(Handle handle, const char* data, std::size_t size,
                  std::size_t& written) override {
        ++writes_;
        switch (fault_) {
        case Fault::WriteNoSpace:
            return reasonOf(ENOSPC);
        case Fault::ShortThenNoSpace:
            if (writes_ > 1) {
                return reasonOf(ENOSPC);
            }
            return real_.write(handle, data, size / 2, written);
        case Fault::WriteClaimsAll: {
            const Failure failed = real_.write(handle, data, size / 2, written);
            written = size;
            return failed;
        }
        case Fault::WriteMakesNoHeadway:
            written = 0;
            return std::nullopt;
        default:
            return real_.write(handle, data, size, written);
        }
    }
    Failure sync(Handle handle) override {
        const Failure real = real_.sync(handle);
        return fault_ == Fault::SyncIo ? Failure(reasonOf(EIO)) : real;
    }
    Failure close(Handle handle) override {
        const Failure real = real_.close(handle);
        return fault_ == Fault::CloseIo ? Failure(reasonOf(EIO)) : real;
    }
    Failure size(const std::string& path, std::uint64_t& bytes) override {
        if (fault_ == Fault::SizeFails) {
            return reasonOf(EIO);
        }
        return real_.size(path, bytes);
    }
    Failure rename(const std::string& from, const std::string& to) override {
        if (fault_ == Fault::RenameFails) {
            return reasonOf(EXDEV);
        }
        return real_.rename(from, to);
    }
    Failure remove(const std::string& path) override { return real_.remove(path); }
    Failure syncFolder(const std::string& folder) override {
        if (fault_ == Fault::FolderSyncFails) {
            return reasonOf(EIO);
        }
        return real_.syncFolder(folder);
    }

private:
    SystemFileCalls real_;
    Fault fault_;
    int writes_ = 0;
};

} // namespace kestrova::test
