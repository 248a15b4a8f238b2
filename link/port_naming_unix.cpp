#include "link/port_numbering.h"

// Built on every system but Windows: serial devices are /dev nodes.
namespace kestrova {

const PortNaming& SystemPortNaming() {
    return kUnixPortNaming;
}

} // namespace kestrova
