#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kestrova {

void ProvideRuntimeFolder() {
    const char* named = std::getenv("XDG_RUNTIME_DIR");
    if (named != nullptr && *named != '\0') {
        return;
    }
    const char* temp = std::getenv("TMPDIR");
    const std::string folder = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
                               "/kestrova-runtime-" + std::to_string(getuid());
    // Another user's folder of that name, or a file, is not taken: the toolkit's own
    // default and its warning are left as they were.
    if (mkdir(folder.c_str(), 0700) != 0) {
        struct stat facts {};
        if (lstat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) ||
            facts.st_uid != getuid() || (facts.st_mode & 0077) != 0) {
            return;
        }
    }
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
}

} // namespace kestrova
