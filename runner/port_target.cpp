/*
 * Turns the text a user gives for a port into a serial component with its line settings applied
 * but not yet opened. ReadPortConfig supplies the port map and settings, and MakePortTarget builds
 * either a simulated or a real component from them. PortDevice is the common rule for where a port
 * leads: MakePortTarget uses it for numbered ports and SameDeviceTwice for both sides of its
 * comparison. The two checks return a message for the user, or nothing when they find no
 * objection.
 */
#include "runner/port_target.h"

#include <filesystem>
#include <optional>
#include <random>

#include "framing/display.h"
#include "link/device_identity.h"
#include "link/qt_serial_component.h"
#include "sim/sim_serial_component.h"
#include "state/profile_file.h"
#include "state/settings_io.h"

namespace kestrova {

namespace {

// A device path given on the command line is opened under this otherwise unused number; no
// text the user reads ever shows it.
constexpr int kDevicePathNumber = kMaxPortNumber;

bool isSimulator(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        // Folds only ASCII letters, so the result does not depend on the locale and the bytes of a
        // UTF-8 path stay as they are.
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower == kSimulatorTarget;
}

std::unique_ptr<SerialComponent> simulator(int number) {
    PinPadSettings device;
    // A new spread of readings each run, as another unit would give.
    device.readings.seed = std::random_device{}();
    auto sim = std::make_unique<SimSerialComponent>(device);
    sim->setPortNumbers({static_cast<std::int16_t>(number)});
    sim->setCommPort(static_cast<std::int16_t>(number));
    return sim;
}

} // namespace

std::optional<PortConfig> ReadPortConfig(const std::string& iniFileName, std::string& error) {
    const std::optional<ProfileText> read =
        ProfileFile(std::filesystem::u8path(iniFileName)).read(error);
    if (!read) {
        return std::nullopt;
    }
    const ProfileText& profile = *read;
    PortConfig config;
    config.portMap = PortMapFromEntries(profile.getSection("PortMap"));
    // The struct's own value is passed as the fallback, so a file without this entry keeps
    // 9600,e,7,1.
    config.lineSettings =
        profile.getLimited("COMSettings", "Settings", config.lineSettings, kValueReadLimit);
    const std::string mode = profile.getLimited("MenuSettings", "HeaderMode", "0", kValueReadLimit);
    // Text that does not convert to a uint8 leaves headerMode at 0 rather than failing the read.
    if (const std::optional<std::uint8_t> value = toUint8(mode)) {
        config.headerMode = *value;
    }
    return config;
}

// Any letter case of the simulator's name comes back in the one spelling of kSimulatorTarget, so
// callers can compare the result with a plain ==. Text that is neither the simulator nor a port
// name is taken as a device path and returned unchanged.
std::string PortDevice(const std::string& port, const PortMap& map) {
    if (isSimulator(port)) {
        return std::string(kSimulatorTarget);
    }
    if (const std::optional<int> number = PortNumberFromName(port)) {
        return DeviceForPort(*number, map);
    }
    return port;
}

std::optional<std::string> NotASerialDevice(const std::string& device) {
    if (device.empty() || device == kSimulatorTarget) {
        return std::nullopt;
    }
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(std::filesystem::u8path(device), error);
    // A path that cannot be examined is no proof against it, so it passes here and is left for the
    // open to judge.
    if (error || !std::filesystem::exists(status)) {
        return std::nullopt;
    }
    if (std::filesystem::is_directory(status)) {
        return "not a serial device: " + PrintableForm(device) + " is a folder";
    }
    if (std::filesystem::is_regular_file(status)) {
        return "not a serial device: " + PrintableForm(device) + " is a file";
    }
    return std::nullopt;
}

std::optional<std::string> SameDeviceTwice(const std::vector<std::string>& ports,
                                           const PortMap& map) {
    for (std::size_t k = 0; k < ports.size(); ++k) {
        const std::string first = PortDevice(ports[k], map);
        if (first.empty() || first == kSimulatorTarget) {
            continue;
        }
        // Starts after k so each pair is compared once: three ports give 0-1, 0-2 and 1-2. The
        // first match found is the one reported.
        for (std::size_t j = k + 1; j < ports.size(); ++j) {
            const std::string second = PortDevice(ports[j], map);
            if (second.empty() || second == kSimulatorTarget) {
                continue;
            }
            // The same device by what the system says of both (links followed), not by name.
            const DeviceIdentity one = IdentifyDevice(first);
            const DeviceIdentity other = IdentifyDevice(second);
            // Device numbers count only when both were identified; an unidentified device matches
            // nothing.
            if (one.known && other.known && one.deviceNumber == other.deviceNumber) {
                return "given twice: " + PrintableForm(ports[k]) + " is " +
                       PrintableForm(ports[j]);
            }
        }
    }
    return std::nullopt;
}

PortTarget MakePortTarget(const std::string& port, const PortConfig& config) {
    PortTarget target;
    target.map = config.portMap;
    if (isSimulator(port)) {
        // The bare simulator name carries no port number, so 1 is used.
        target.comm = simulator(1);
        target.device = std::string(kSimulatorTarget);
        target.simulated = true;
    } else if (const std::optional<int> number = PortNumberFromName(port)) {
        target.device = PortDevice(port, config.portMap);
        // The map can lead a numbered port to the simulator, which then keeps that number: COM5
        // mapped this way gives a simulated port 5.
        if (target.device == kSimulatorTarget) {
            target.comm = simulator(*number);
            target.simulated = true;
        } else {
            auto real = std::make_unique<QtSerialComponent>();
            real->setPortMap(config.portMap);
            real->setCommPort(static_cast<std::int16_t>(*number));
            target.comm = std::move(real);
        }
    } else {
        target.device = port;
        auto real = std::make_unique<QtSerialComponent>();
        // Replaces the configured map with a single entry, so the reserved number leads to this
        // path. The target and the component must hold the same map, since the reconnect watch
        // looks the number up in the target's copy.
        target.map = {{kDevicePathNumber, port}};
        real->setPortMap(target.map);
        real->setCommPort(static_cast<std::int16_t>(kDevicePathNumber));
        target.comm = std::move(real);
    }
    target.comm->setSettings(config.lineSettings);
    return target;
}

} // namespace kestrova
