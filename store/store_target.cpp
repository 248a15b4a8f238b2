#include "store/store_target.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kestrova {
namespace {

constexpr std::array<std::string_view, 2> kPostgresSchemes{"postgresql://", "postgres://"};

// The SSL modes the PostgreSQL client library knows; anything else would reach it unchecked.
constexpr std::array<std::string_view, 6> kSslModes{"disable", "allow",     "prefer",
                                                    "require", "verify-ca", "verify-full"};

constexpr std::string_view kPasswordAdvice =
    "a password in the target is refused (it would show in process lists and logs); give it in "
    "PGPASSWORD or in the password file (~/.pgpass, or the file PGPASSFILE names)";

TargetParse refused(std::string_view shown, std::string_view what) {
    TargetParse parse;
    parse.error = "results store";
    if (!shown.empty()) {
        parse.error += ' ';
        parse.error += shown;
    }
    parse.error += ": ";
    parse.error += what;
    return parse;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

// %XX escapes as in a URL; nullopt for a broken escape or a NUL byte, which no name can hold.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<int> portNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return std::nullopt;
    }
    int port = 0;
    for (const char c : digits) {
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

// "mysql" for "mysql://...": any other URL-like target, named by its scheme only (the rest
// may hold a password).
std::optional<std::string_view> otherScheme(std::string_view text) {
    const std::size_t end = text.find("://");
    if (end == std::string_view::npos || end == 0 ||
        std::isalpha(static_cast<unsigned char>(text[0])) == 0) {
        return std::nullopt;
    }
    const std::string_view scheme = text.substr(0, end);
    const bool schemeLike = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
    });
    return schemeLike ? std::optional<std::string_view>(scheme) : std::nullopt;
}

// True when the name of an option, percent-escapes decoded and in any case, holds "pass"
// (an undecodable name is taken for one: it cannot be told apart).
bool isPasswordKey(std::string_view key) {
    std::string name = percentDecoded(key).value_or(std::string("pass"));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("pass") != std::string::npos;
}

bool queryHoldsPassword(std::string_view query) {
    while (!query.empty()) {
        const std::size_t amp = std::min(query.find('&'), query.size());
        const std::string_view option = query.substr(0, amp);
        query = amp < query.size() ? query.substr(amp + 1) : std::string_view();
        if (isPasswordKey(option.substr(0, option.find('=')))) {
            return true;
        }
    }
    return false;
}

// A connection string of keywords ("host=db password=..."), which is no file's name either:
// refused whole, since its password cannot be cut out of it with certainty.
bool keywordsWithPassword(std::string_view text) {
    std::size_t at = 0;
    while ((at = text.find('=', at)) != std::string_view::npos) {
        std::size_t end = at;
        while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
            --end;
        }
        std::size_t start = end;
        while (start > 0 && text[start - 1] != ' ' && text[start - 1] != '\t') {
            --start;
        }
        const std::string_view key = text.substr(start, end - start);
        if (!key.empty() && key.find_first_of("/\\") == std::string_view::npos &&
            isPasswordKey(key)) {
            return true;
        }
        ++at;
    }
    return false;
}

TargetParse parsePostgres(std::string_view text, std::string_view scheme) {
    const std::string_view rest = text.substr(scheme.size());

    // Before anything else reads the text: a ':' in front of the last '@' makes what follows
    // the user name a password. The message names the target without it.
    const std::size_t lastAt = rest.rfind('@');
    if (lastAt != std::string_view::npos) {
        const std::string_view userInfo = rest.substr(0, lastAt);
        const std::size_t colon = userInfo.find(':');
        if (colon != std::string_view::npos) {
            std::string shown(scheme);
            shown += userInfo.substr(0, colon);
            shown += rest.substr(lastAt);
            return refused(shown, kPasswordAdvice);
        }
    }

    // Before anything else reads the query: an option whose name holds "pass" in any
    // spelling (PASSWORD, sslpassword, passw%6Frd) carries a secret. No message names the
    // target with its query, which may hold one.
    const std::size_t question = text.find('?');
    const std::string_view withoutQuery = text.substr(0, question);
    if (question != std::string_view::npos && queryHoldsPassword(text.substr(question + 1))) {
        return refused(withoutQuery, kPasswordAdvice);
    }
    std::string shownWithoutValues(withoutQuery);
    if (question != std::string_view::npos) {
        shownWithoutValues += "?...";
    }

    StoreTarget target;
    target.kind = StoreKind::Postgres;
    target.shown = std::string(text);
    const auto fail = [&](std::string_view what) { return refused(shownWithoutValues, what); };

    // As the client library reads it: user information ends at the first '@' before any '/'.
    std::string_view hostAndMore = rest;
    const std::size_t userEnd = rest.find_first_of("@/");
    if (userEnd != std::string_view::npos && rest[userEnd] == '@') {
        const auto user = percentDecoded(rest.substr(0, userEnd));
        if (!user) {
            return fail("the user name holds a broken %-escape");
        }
        target.user = *user;
        hostAndMore = rest.substr(userEnd + 1);
    }

    const std::size_t hostEnd = std::min(hostAndMore.find_first_of("/?"), hostAndMore.size());
    std::string_view hostPort = hostAndMore.substr(0, hostEnd);
    std::string_view hostText;
    std::string_view portText;
    bool hasPort = false;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos) {
            return fail("the host's '[' has no ']'");
        }
        hostText = hostPort.substr(1, close - 1);
        const std::string_view after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return fail("after the host's ']' only ':PORT' may follow");
            }
            hasPort = true;
            portText = after.substr(1);
        }
    } else {
        const std::size_t colon = hostPort.find(':');
        hostText = hostPort.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            portText = hostPort.substr(colon + 1);
        }
    }
    const auto host = percentDecoded(hostText);
    if (!host) {
        return fail("the host holds a broken %-escape");
    }
    if (host->find(',') != std::string::npos) {
        return fail("one host only; several hosts in one target are not supported");
    }
    target.host = *host;
    if (hasPort) {
        const auto port = portNumber(portText);
        if (!port) {
            return fail("the port is not a number from 1 to 65535");
        }
        target.port = *port;
    }

    const std::string_view afterHost = hostAndMore.substr(hostEnd);
    const std::size_t queryStart = std::min(afterHost.find('?'), afterHost.size());
    const std::string_view path = afterHost.substr(0, queryStart);
    const auto database = percentDecoded(path.empty() ? path : path.substr(1));
    if (!database) {
        return fail("the database name holds a broken %-escape");
    }
    if (database->empty()) {
        return fail("no database named; write postgresql://USER@HOST:PORT/DB");
    }
    target.database = *database;

    std::string_view query =
        queryStart < afterHost.size() ? afterHost.substr(queryStart + 1) : std::string_view();
    while (!query.empty()) {
        const std::size_t amp = std::min(query.find('&'), query.size());
        const std::string_view option = query.substr(0, amp);
        query = amp < query.size() ? query.substr(amp + 1) : std::string_view();
        const std::size_t equals = option.find('=');
        const std::string_view key = option.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : option.substr(equals + 1);
        if (key != "sslmode") {
            return fail("the only option understood is sslmode");
        }
        if (std::find(kSslModes.begin(), kSslModes.end(), value) == kSslModes.end()) {
            return fail("sslmode is one of disable, allow, prefer, require, verify-ca, "
                        "verify-full");
        }
        target.sslMode = std::string(value);
    }

    TargetParse parse;
    parse.target = std::move(target);
    return parse;
}

} // namespace

TargetParse parseStoreTarget(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return refused("", "no target given; name a database file or "
                           "postgresql://USER@HOST:PORT/DB");
    }
    for (const std::string_view scheme : kPostgresSchemes) {
        if (text.substr(0, scheme.size()) == scheme) {
            return parsePostgres(text, scheme);
        }
    }
    if (const auto scheme = otherScheme(text)) {
        std::string shown(*scheme);
        shown += "://...";
        return refused(shown, "only a database file (SQLite) or postgresql://USER@HOST:PORT/DB "
                              "can hold results");
    }
    if (keywordsWithPassword(text)) {
        return refused("", kPasswordAdvice);
    }
    if (text == ":memory:") {
        return refused(text, "a database in memory keeps nothing; name a file");
    }
    StoreTarget target;
    target.kind = StoreKind::Sqlite;
    target.path = std::string(text);
    target.shown = std::string(text);
    TargetParse parse;
    parse.target = std::move(target);
    return parse;
}

std::vector<std::string> storeFiles(const StoreTarget& target) {
    if (target.kind != StoreKind::Sqlite) {
        return {};
    }
    return {target.path, target.path + "-journal", target.path + "-wal", target.path + "-shm"};
}

} // namespace kestrova
