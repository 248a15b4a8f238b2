#pragma once

#include <string_view>

#include "link/link_context.h"

// The incoming half of the device link: the serial component's event handler, with the
// acknowledge protocol for framed responses and the line rules of the UDV port.
namespace kestrova {

// Handler of the serial component's communication event, for every event code.
void HandleCommEvent(LinkContext& link);

// True when the exclusive-or of all bytes of body is 0 (body: everything after the start
// character up to and including the LRC).
bool Valid_Response(std::string_view body);

// Makes the component deliver its events to HandleCommEvent and report a lost port as one
// line in the terminal. The context must outlive the component's use of it.
void AttachReceiveHandler(LinkContext& link);

// A UDV line that has not reached its line feed is taken as it stands once this long has
// passed without a new byte, so a device that stops mid-line cannot hold the pass forever.
inline constexpr double kUdvLineGraceSeconds = 1.0;

} // namespace kestrova
