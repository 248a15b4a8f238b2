#pragma once

#include <string>

// The serial component names every port by its number ("COM41", and "COM32767" for a device
// path given on the command line); a test run names the port as the user wrote it, once.
namespace kestrova {

// `text` with the component's name for the port ("COM32767", and its device in brackets right
// after it when there) replaced by the name the user gave.
std::string PortTextAsGiven(const std::string& text, const std::string& componentName,
                            const std::string& device, const std::string& given);

// Why an open failed, without the component's name for the port in front ("COM99
// (/dev/ttyACM34): No such file" gives "No such file"), for a message that names the port
// itself.
std::string OpenFailureReason(const std::string& lastError, const std::string& componentName,
                              const std::string& device);

} // namespace kestrova
