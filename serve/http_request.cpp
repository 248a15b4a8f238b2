/*
 * Reads the head of an HTTP request from raw bytes and answers questions about it.
 * ParseRequestHead looks for the blank line that ends the head, splits the request line, then
 * stores the header fields under lower-case names, which keepAlive and bodyLength rely on. The
 * request counts only when the status is Complete, as a malformed head can leave some fields
 * filled. Nothing is kept between calls, so a caller can parse again from the start as more bytes
 * arrive.
 */
#include "serve/http_request.h"

#include <algorithm>
#include <cctype>

namespace kestrova {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for most negative values, hence the unsigned char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                                       std::string_view::npos;
    });
}

} // namespace

// A missing header and one without a value both give an empty string.
std::string HttpRequest::header(const std::string& lowerName) const {
    const auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

bool HttpRequest::keepAlive() const {
    const std::string connection = lower(header("connection"));
    // HTTP/1.0 closes unless asked to stay open; HTTP/1.1 is the reverse.
    if (version == "HTTP/1.0") {
        return connection == "keep-alive";
    }
    return connection != "close";
}

std::size_t HttpRequest::bodyLength() const {
    if (!header("transfer-encoding").empty()) {
        // Not a true length: a value above zero tells the caller that a body is announced. A
        // Content-Length that is not all digits gets the same 1.
        return 1;
    }
    const std::string length = header("content-length");
    if (length.empty()) {
        return 0;
    }
    std::size_t value = 0;
    for (char c : length) {
        if (c < '0' || c > '9') {
            return 1;
        }
        // Capped after each digit, so with a 64-bit size_t a long row of digits settles at 2^30
        // instead of growing until it wraps.
        value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(c - '0'), 1u << 30);
    }
    return value;
}

HeadParse ParseRequestHead(std::string_view bytes) {
    HeadParse parse;
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        parse.status = bytes.size() > kMaxRequestHead ? HeadStatus::TooLarge : HeadStatus::Incomplete;
        return parse;
    }
    if (end + 4 > kMaxRequestHead) {
        parse.status = HeadStatus::TooLarge;
        return parse;
    }
    HttpRequest& request = parse.request;
    request.headBytes = end + 4;
    std::string_view head = bytes.substr(0, end);
    const std::size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // Exactly two spaces are required. In "GET /a?x=1 HTTP/1.1" they stand at 3 and 10, so the
    // target is the 6 characters from 4.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
        parse.status = HeadStatus::Malformed;
        return parse;
    }
    request.method = std::string(line.substr(0, first));
    request.target = std::string(line.substr(first + 1, second - first - 1));
    request.version = std::string(line.substr(second + 1));
    if (!isToken(request.method) || request.target.empty() ||
        (request.version != "HTTP/1.1" && request.version != "HTTP/1.0")) {
        parse.status = HeadStatus::Malformed;
        return parse;
    }
    // Split before decoding, so an escaped question mark stays in the path: /a%3Fb?x=1 gives the
    // path /a?b and the query x=1.
    const std::size_t mark = request.target.find('?');
    request.path = PercentDecoded(std::string_view(request.target).substr(0, mark), false);
    request.query = mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view()
                                                              : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const std::size_t next = rest.find("\r\n");
        const std::string_view field = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
        const std::size_t colon = field.find(':');
        // The token check also turns away a space before the colon and a continuation line, which
        // starts with a blank.
        if (colon == std::string_view::npos || !isToken(field.substr(0, colon))) {
            parse.status = HeadStatus::Malformed;
            return parse;
        }
        // A repeated name keeps its last value.
        request.headers[lower(field.substr(0, colon))] = std::string(trimmed(field.substr(colon + 1)));
    }
    parse.status = HeadStatus::Complete;
    return parse;
}

std::string PercentDecoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        // Both digits must be there: a%20b%2 gives "a b%2". The output is not decoded again, so
        // %2541 becomes %41.
        if (c == '%' && k + 2 < text.size() &&
            hexValue(text[k + 1]) >= 0 && hexValue(text[k + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[k + 1]) * 16 + hexValue(text[k + 2])));
            k += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> QueryValue(const std::string& query, std::string_view name) {
    std::string_view rest(query);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        // Pairs are cut at & and = before decoding, so escaped ones stay inside a name or value.
        // The first match wins: in a=1&b&a=2, a gives 1 and b gives an empty string, not nullopt.
        if (PercentDecoded(pair.substr(0, eq), true) == name) {
            return eq == std::string_view::npos ? std::string()
                                                : PercentDecoded(pair.substr(eq + 1), true);
        }
    }
    return std::nullopt;
}

} // namespace kestrova
