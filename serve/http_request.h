#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The head of an HTTP/1.x request as the line's server reads it: the request line and the
// headers, nothing more (the server takes no bodies). Plain C++.
namespace kestrova {

// A head longer than this is refused: nothing the page or the API asks for comes near it.
inline constexpr std::size_t kMaxRequestHead = 16 * 1024;

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: /api/units?since=...
    std::string path;    // the target's path, %-escapes decoded
    std::string query;   // after '?', as sent
    std::string version; // HTTP/1.1
    std::map<std::string, std::string> headers; // names in lower case
    std::size_t headBytes = 0; // the head's length with its blank line

    std::string header(const std::string& lowerName) const;
    bool keepAlive() const;
    // The body's length the head announces (Content-Length; chunked counts as one byte).
    std::size_t bodyLength() const;
};

enum class HeadStatus { Incomplete, Complete, TooLarge, Malformed };

struct HeadParse {
    HeadStatus status = HeadStatus::Incomplete;
    HttpRequest request; // when Complete
};

// Reads a head from the start of `bytes` (what came so far on a connection).
HeadParse ParseRequestHead(std::string_view bytes);

// A query's value by name, %-escapes and '+' decoded; nullopt when it is not there.
std::optional<std::string> QueryValue(const std::string& query, std::string_view name);

// %XX decoded (and '+' as a space when `plusIsSpace`); a broken escape stays as it is.
std::string PercentDecoded(std::string_view text, bool plusIsSpace);

} // namespace kestrova
