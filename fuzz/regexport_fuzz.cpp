// Registry export files come from other machines and may be damaged or hand-edited.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ports/port_discovery.h"
#include "ports/registry_export.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrova::MapRegistry registry;
    kestrova::parseRegExport(std::string_view(reinterpret_cast<const char*>(data), size), registry);
    if (registry.valueCount() > 0) {
        kestrova::PortList list;
        kestrova::ScanForComPorts(list, registry, {"COM1", "COM7"});
    }
    return 0;
}
