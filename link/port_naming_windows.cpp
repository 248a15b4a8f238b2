#include "link/port_numbering.h"

// Built on Windows only: the system names its serial ports "COMn" itself.
namespace kestrova {

const PortNaming& SystemPortNaming() {
    return kWindowsPortNaming;
}

} // namespace kestrova
