#include "app/about/sys_info_system.h"

namespace kestrova {

// Desktop system-information viewers commonly packaged for Linux and the BSDs.
std::vector<std::string> OtherSysInfoTools() {
    return {"hardinfo", "kinfocenter", "gnome-system-monitor"};
}

} // namespace kestrova
