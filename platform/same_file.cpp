#include "platform/same_file.h"

#include <filesystem>
#include <system_error>

#include "platform/file_identity.h"

namespace kestrova {

std::string CanonicalFilePath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Absolute first: of a relative path none of whose parts exists the result would stay
    // relative, and another spelling of the same place would differ from it.
    const fs::path given = fs::absolute(fs::u8path(path), error).lexically_normal();
    fs::path resolved = fs::weakly_canonical(given, error);
    if (error) {
        resolved = given;
    }
    const auto text = resolved.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

bool SameFile(const std::string& a, const std::string& b) {
    const std::optional<FileIdentity> first = IdentityOfPath(a);
    const std::optional<FileIdentity> second = IdentityOfPath(b);
    if (first && second) {
        return *first == *second;
    }
    // One exists and the other does not: two files, unless both spell one place (a file
    // that the system does not tell the identity of).
    return CanonicalFilePath(a) == CanonicalFilePath(b);
}

std::optional<std::string> OutputOverInput(const std::vector<RoleFile>& inputs,
                                           const std::vector<RoleFile>& outputs) {
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const RoleFile& output = outputs[k];
        if (output.path.empty()) {
            continue;
        }
        const auto clash = [&output](const RoleFile& other) -> std::optional<std::string> {
            if (other.path.empty() || !SameFile(output.path, other.path)) {
                return std::nullopt;
            }
            std::string text = output.role + " " + output.path + " is ";
            if (other.path == output.path) {
                text += "also " + other.role;
            } else {
                text += other.role + " " + other.path;
            }
            return text + "; nothing was written";
        };
        for (const RoleFile& input : inputs) {
            if (auto text = clash(input)) {
                return text;
            }
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (auto text = clash(outputs[j])) {
                return text;
            }
        }
    }
    return std::nullopt;
}

} // namespace kestrova
