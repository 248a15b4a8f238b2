#pragma once

#include <string>

#include "link/link_context.h"

// The waiting send used to probe a device after its port opened: every transmission waits
// for the device's ACK or NAK, a NAK repeats the frame, three refusals end in the banner.
namespace kestrova {

// Sends one test command. waitFlag is accepted for the callers' sake; the exchange always
// waits.
void OTP_Send(LinkContext& link, const std::string& commandText, bool waitFlag);

// Writes one frame; when waitForResponse, waits and returns whether an ACK or a NAK was
// taken meanwhile. True when it did not wait.
bool OTP_SendCommand(LinkContext& link, const std::string& frame, bool waitForResponse);

} // namespace kestrova
