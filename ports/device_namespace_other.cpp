#include "ports/device_namespace.h"

namespace kestrova {

namespace {

// No device namespace outside Windows: the driver query is reported as failing to open.
class NoDeviceNamespace : public DeviceNamespace {
public:
    std::unique_ptr<DeviceHandle> open(const std::string& devicePath) override {
        (void)devicePath;
        return nullptr;
    }
};

} // namespace

std::unique_ptr<DeviceNamespace> makeSystemDeviceNamespace() {
    return std::make_unique<NoDeviceNamespace>();
}

} // namespace kestrova
