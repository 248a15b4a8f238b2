/*
 * Handles messages that carry a port's component name: one function puts the given name in its
 * place, the other cuts it off the front of an error. Both try "name (device)" before the bare
 * name, or the bracketed device would be left behind.
 */
#include "link/port_text.h"

namespace kestrova {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A name ends where a letter or digit does not follow it ("COM3" is not in "COM32").
bool nameEndsAt(const std::string& text, std::size_t at) {
    if (at >= text.size()) {
        return true;
    }
    const char c = text[at];
    return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

} // namespace

std::string PortTextAsGiven(const std::string& text, const std::string& componentName,
                            const std::string& device, const std::string& given) {
    // An empty name would match in front of a blank without moving the position on, and the loop
    // below would never end.
    if (componentName.empty()) {
        return text;
    }
    const std::string withDevice = componentName + " (" + device + ")";
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        if (!device.empty() && startsWith(text.substr(at, withDevice.size()), withDevice)) {
            out += given;
            // Only the input is scanned, so a given name that contains the component name is not
            // replaced again.
            at += withDevice.size();
        } else if (text.compare(at, componentName.size(), componentName) == 0 &&
                   nameEndsAt(text, at + componentName.size())) {
            out += given;
            at += componentName.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

std::string OpenFailureReason(const std::string& lastError, const std::string& componentName,
                              const std::string& device) {
    for (const std::string& prefix :
         {componentName + " (" + device + "): ", componentName + ": ", componentName + " "}) {
        if (!componentName.empty() && startsWith(lastError, prefix)) {
            return lastError.substr(prefix.size());
        }
    }
    // Without a known prefix the error is passed on whole.
    return lastError;
}

} // namespace kestrova
