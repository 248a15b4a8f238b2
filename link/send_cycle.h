#pragma once

#include <cstdint>
#include <string>

#include "link/link_context.h"

// The outgoing half of the device link: framing, echo, write and the small waits.
namespace kestrova {

// Writes the bytes once the transmit buffer has drained (in UDV mode with a line feed
// added). A closed port writes nothing and says nothing.
void SendThisData(LinkContext& link, std::string data);

// SendThisData, then optionally WaitForAResponse (result discarded). Always true.
bool SendCommand(LinkContext& link, const std::string& frame, bool waitForResponse);

// Lets events run until the receive handler reports something or 3 seconds pass, with the
// seconds left in status panel 2. Returns sResponse as it is when the wait ends and clears
// bResponseReady.
std::string WaitForAResponse(LinkContext& link);

// The send cycle of Send, Send and select next, Enter and the read-card button.
void SendUserCommand(LinkContext& link, std::int16_t selectNext, const std::string& commandText);

// Command text of the read-card button; outside UDV mode it first switches the framing to
// STX/ETX and updates the toolbar caption.
std::string ReadCardCommandText(WindowState& state, LinkWindowHooks& window);

// Click on btnReadCommand.
void SendReadCardCommand(LinkContext& link);

// Texts shared with the device test exchange.
inline constexpr const char* kEchoPrefix = "Sent  --> ";
inline constexpr const char* kUdvPrefix = "UDV ";
inline constexpr const char* kBannerLine = "*********************************";
inline constexpr const char* kBannerText = "*** FAILED - Too many retries ***";
// Status panel 2 while the transmit buffer drains.
inline constexpr const char* kWaitForXmit = "Wait for xmit";

// Tells the link's listeners that a command frame went out.
void TellCommandSent(LinkContext& link, const std::string& frame);

// The three banner lines that end a send the device never acknowledged.
void AppendRetryBanner(LinkContext& link);

} // namespace kestrova
