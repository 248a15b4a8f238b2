/*
 * Asks the system about its serial ports in two ways: a full list copied from Qt into plain
 * structs, and a cheap text stamp to compare with an earlier one.
 */
#include "link/present_ports.h"

#include <QSerialPortInfo>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace kestrova {

std::vector<PresentPort> ListPresentPorts() {
    std::vector<PresentPort> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    ports.reserve(static_cast<std::size_t>(infos.size()));
    for (const QSerialPortInfo& info : infos) {
        PresentPort port;
        port.name = info.portName().toStdString();
        port.location = info.systemLocation().toStdString();
        port.description = info.description().toStdString();
        port.manufacturer = info.manufacturer().toStdString();
        port.serialNumber = info.serialNumber().toStdString();
        // Left empty when the system reports no identifier, so a missing one differs from a real
        // 0.
        if (info.hasVendorIdentifier()) {
            port.vendorId = info.vendorIdentifier();
        }
        if (info.hasProductIdentifier()) {
            port.productId = info.productIdentifier();
        }
        ports.push_back(std::move(port));
    }
    return ports;
}

std::string SystemDeviceStamp() {
#if defined(_WIN32)
    return {};
#else
    std::string stamp;
    for (const char* folder : {"/dev", "/dev/serial/by-id"}) {
        struct stat info {};
        if (::stat(folder, &info) == 0) {
            stamp += std::to_string(info.st_mtim.tv_sec) + "." +
                     std::to_string(info.st_mtim.tv_nsec) + ";";
        } else {
            // A folder that cannot be read still leaves its mark, so its appearing or vanishing
            // changes the stamp: "12.5;-;" becomes "12.5;13.0;".
            stamp += "-;";
        }
    }
    return stamp;
#endif
}

} // namespace kestrova
