#pragma once

#include <cstddef>
#include <string>

#include "link/link_context.h"

// The incoming half of the device link: the serial component's event handler, with the
// acknowledge protocol for framed responses and the line rules of the UDV port.
namespace kestrova {

// Handler of the serial component's communication event, for every event code.
void HandleCommEvent(LinkContext& link);

// Makes the component deliver its events to HandleCommEvent and report a lost port as one
// line in the terminal. The context must outlive the component's use of it.
void AttachReceiveHandler(LinkContext& link);

// Above this many bytes waiting, a receive pass takes every item it can instead of one:
// only a flood gets there, and one item per pass would drain it for hours.
inline constexpr std::size_t kBacklogBytes = 256;

} // namespace kestrova
