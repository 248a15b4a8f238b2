#include "app/about/sys_info_system.h"

namespace kestrova {

// Windows registers its tool under HKEY_LOCAL_MACHINE; when neither key names it, the tool is
// taken to be missing.
std::vector<std::string> OtherSysInfoTools() {
    return {};
}

} // namespace kestrova
