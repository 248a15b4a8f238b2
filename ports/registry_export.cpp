/*
 * Reads the text of a registry export file into a MapRegistry. parseRegExport first brings the
 * bytes to UTF-8, splits them into lines and hands these to Parser, which checks the header and
 * then works line by line. A key line sets the current section, and the value lines after it write
 * to or delete from that key. After a valid header, a bad line is noted in the result's problems
 * and reading goes on, so one error does not lose the rest of the file.
 */
#include "ports/registry_export.h"

#include <cstdint>
#include <optional>

#include "ports/utf16.h"

namespace kestrova {

namespace {

constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view trimStart(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// Folds both sides, so the keywords in front of the data may be in either case, such as "DWORD:"
// or "Hex:".
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           foldRegistryName(text.substr(0, prefix.size())) == foldRegistryName(prefix);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// 1 to maxDigits hex digits, nothing else.
std::optional<std::uint32_t> parseHexNumber(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Each digit takes four bits, so callers must keep maxDigits at 8 or less for the value to
        // fit 32 bits.
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Cuts at the first semicolon without regard to quotes, so it may only be given text that lies
// outside a quoted string.
std::string_view withoutComment(std::string_view text) {
    const std::size_t semicolon = text.find(';');
    return trim(semicolon == std::string_view::npos ? text : text.substr(0, semicolon));
}

// The text as lines, and whether it came as UTF-16 (then converted to UTF-8).
std::string decodeText(std::string_view bytes) {
    // FF FE is the byte-order mark of UTF-16LE; it is cut off, since otherwise it would stand in
    // front of the header and spoil the comparison.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return utf16leToUtf8(bytes.substr(2));
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return std::string(bytes.substr(3));
    }
    // A UTF-16LE file that lost its byte-order mark: the header's first character is ASCII.
    if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0') {
        return utf16leToUtf8(bytes);
    }
    // Texts leave the registry layer as UTF-8, whatever the export was written in.
    return eightBitTextToUtf8(bytes);
}

// The lines are views into the given text, which must outlive them. Both "\n" and "\r\n" end a
// line, and a text that ends in a line feed yields one more, empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A quoted text starting at text[0] == '"'. On success `rest` is what follows the closing quote.
std::optional<std::string> parseQuoted(std::string_view text, std::string_view& rest) {
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            rest = text.substr(i + 1);
            return out;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            out += text[i + 1];
            ++i;
        } else {
            out += c;
        }
    }
    // No closing quote was found; rest is left unchanged and must not be used.
    return std::nullopt;
}

// The key that the following value lines belong to, its path without the root name.
struct Section {
    RegRoot root;
    std::string path;
};

// Keeps references to the registry and the result, so both must outlive it. The section in force
// is the state carried from line to line.
class Parser {
public:
    Parser(MapRegistry& into, RegExportParse& result) : into_(into), result_(result) {}

    void run(const std::vector<std::string_view>& lines) {
        std::size_t index = 0;
        // The header is the first line that is not blank.
        while (index < lines.size() && trim(lines[index]).empty()) {
            ++index;
        }
        if (index >= lines.size()) {
            problem(index, "no header: the file is empty");
            return;
        }
        const std::string_view header = trim(lines[index]);
        // The header has to match exactly, case included. It also settles how hexValue decodes
        // string types later, so it must be read before the first value.
        if (header == kHeader5) {
            result_.unicode = true;
        } else if (header != kHeader4) {
            problem(index, "no header \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\"; "
                           "nothing was read");
            return;
        }
        result_.headerFound = true;
        for (++index; index < lines.size(); ++index) {
            const std::string_view line = trim(lines[index]);
            if (line.empty() || line.front() == ';') {
                continue;
            }
            if (line.front() == '[') {
                section(index, line);
            } else {
                // A value can run over several lines; value returns the last one it used, and the
                // loop's increment then moves to the first unread line.
                index = value(lines, index);
            }
        }
    }

private:
    void problem(std::size_t index, std::string_view why) {
        // Indices count from 0, reported line numbers from 1.
        result_.problems.push_back("line " + std::to_string(index + 1) + ": " + std::string(why));
    }

    void section(std::size_t index, std::string_view line) {
        // Cleared before anything is checked, so after a bad key line or a deletion no section is
        // in force. The values below are then refused rather than written to the previous key.
        current_.reset();
        // Searches from the end because a key name may itself contain "]".
        const std::size_t close = line.rfind(']');
        if (close == std::string_view::npos) {
            problem(index, "key line without \"]\"; its values are skipped");
            return;
        }
        std::string_view inner = line.substr(1, close - 1);
        // A minus sign after the bracket, as in "[-HKEY_CURRENT_USER\A]", asks for the key and its
        // subkeys to be removed.
        const bool deleting = !inner.empty() && inner.front() == '-';
        if (deleting) {
            inner.remove_prefix(1);
        }
        const std::size_t slash = inner.find('\\');
        // Without a backslash slash is npos and substr takes the whole text, so "[HKEY_USERS]"
        // gives the root with an empty path.
        const std::string_view rootName = inner.substr(0, slash);
        const std::string_view path =
            slash == std::string_view::npos ? std::string_view{} : inner.substr(slash + 1);
        const std::optional<RegRoot> root = regRootFromName(rootName);
        if (!root) {
            problem(index,
                    "unknown root key \"" + std::string(rootName) + "\"; its values are skipped");
            return;
        }
        if (deleting) {
            into_.removeKeyTree(*root, path);
            return;
        }
        // Nothing is stored yet. The map gains the key with its first value, so a section without
        // values leaves no trace.
        current_ = Section{*root, std::string(path)};
    }

    // Reads the value line at `index` (and its continuation lines); returns the index of the
    // last line used.
    std::size_t value(const std::vector<std::string_view>& lines, std::size_t index) {
        // The caller passes only lines that are not blank and not comments, so front() has a
        // character to look at.
        std::string_view line = trim(lines[index]);
        std::string name;
        if (line.front() == '@') {
            // The name stays empty, which is how the registry view addresses a key's default
            // value.
            line.remove_prefix(1);
        } else if (line.front() == '"') {
            std::string_view rest;
            const std::optional<std::string> quoted = parseQuoted(line, rest);
            if (!quoted) {
                problem(index, "value name without closing quote");
                return index;
            }
            name = *quoted;
            line = rest;
        } else {
            problem(index, "not a key, a value or a comment");
            return index;
        }
        line = trimStart(line);
        if (line.empty() || line.front() != '=') {
            problem(index, "value without \"=\"");
            return index;
        }
        // Blanks around the equals sign are accepted, so the kind of value can be judged from the
        // first character on.
        line = trimStart(line.substr(1));

        if (startsWithNoCase(line, "hex")) {
            // Gather the continuation lines first, so an error never leaves them behind to be
            // read as values of their own.
            std::string data(line);
            std::size_t last = index;
            // Joins lines as long as the data ends in a backslash: "hex:01,\" followed by "  02"
            // becomes "hex:01,02". A backslash on the file's last line has nothing to join, stays
            // in the data and makes the byte list fail.
            while (!trim(data).empty() && trim(data).back() == '\\' && last + 1 < lines.size()) {
                data = std::string(trim(data));
                data.pop_back();
                ++last;
                data += trim(lines[last]);
            }
            // Passes the index of the first line, so a problem is reported where the value starts
            // and not where it ends.
            hexValue(index, name, data);
            return last;
        }
        if (!current_) {
            problem(index, "value outside a valid key; skipped");
            return index;
        }
        if (line.front() == '"') {
            std::string_view rest;
            const std::optional<std::string> text = parseQuoted(line, rest);
            // After the closing quote only blanks or a comment may follow. The comment is cut from
            // the rest alone, so a semicolon inside the quotes stays part of the text.
            if (!text || !withoutComment(rest).empty()) {
                problem(index, "string value is not a single quoted text; skipped");
                return index;
            }
            std::string bytes = *text;
            // String values are held with their NUL. GetRegistryValue drops the last byte, so
            // without it "COM5" would read as "COM".
            bytes += '\0';
            into_.setValue(current_->root, current_->path, name, RegValue{kRegSz, bytes});
        } else if (withoutComment(line) == "-") {
            // A lone minus sign in place of the data deletes the value; if the key or the value is
            // absent, nothing happens.
            into_.removeValue(current_->root, current_->path, name);
        } else if (startsWithNoCase(line, "dword:")) {
            // The 6 is the length of "dword:". The digits are hexadecimal, so "dword:0000001f"
            // stores 31.
            const std::optional<std::uint32_t> number =
                parseHexNumber(withoutComment(line.substr(6)), 8);
            if (!number) {
                problem(index, "dword value needs 1 to 8 hex digits; skipped");
                return index;
            }
            into_.setDword(current_->root, current_->path, name, *number);
        } else {
            problem(index, "unknown kind of value; skipped");
        }
        return index;
    }

    void hexValue(std::size_t index, const std::string& name, std::string_view data) {
        // Tested here as well because hex data branches off before value makes its own test.
        if (!current_) {
            problem(index, "value outside a valid key; skipped");
            return;
        }
        std::uint32_t type = kRegBinary;
        // The caller has checked that data starts with "hex", so these three characters are there
        // to skip.
        std::string_view rest = data.substr(3);
        if (!rest.empty() && rest.front() == '(') {
            const std::size_t close = rest.find(')');
            // The type number is hexadecimal too: "hex(7)" is type 7 and "hex(b)" is type 11.
            // Plain "hex:" keeps the binary type set above.
            const std::optional<std::uint32_t> number =
                close == std::string_view::npos ? std::nullopt
                                                : parseHexNumber(rest.substr(1, close - 1), 8);
            if (!number) {
                problem(index, "hex(n) value with a bad type number; skipped");
                return;
            }
            type = *number;
            rest = rest.substr(close + 1);
        }
        if (rest.empty() || rest.front() != ':') {
            problem(index, "hex value without \":\"; skipped");
            return;
        }
        const std::optional<std::string> bytes = parseByteList(withoutComment(rest.substr(1)));
        if (!bytes) {
            problem(index, "hex value with a bad byte list; skipped");
            return;
        }
        // Only these three types hold text. The bytes of the others are stored unchanged, as
        // converting them would corrupt binary data.
        const bool text = type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
        std::string value = *bytes;
        if (text) {
            // The string types leave as UTF-8 like the quoted texts: UTF-16 in a Version 5.00
            // file, the 8-bit rule of REGEDIT4 otherwise.
            value = result_.unicode ? utf16leToUtf8(value) : eightBitTextToUtf8(value);
        }
        into_.setValue(current_->root, current_->path, name, RegValue{type, std::move(value)});
    }

    // "0a,ff,00": one or two hex digits per byte, separated by commas; empty means no bytes.
    static std::optional<std::string> parseByteList(std::string_view list) {
        std::string bytes;
        // Has to be handled before the loop, which would reject the empty text as a byte without
        // digits.
        if (list.empty()) {
            return bytes;
        }
        while (true) {
            const std::size_t comma = list.find(',');
            // Blanks around a byte are allowed. An empty place is not, so "0a,,ff" and "0a," with
            // its trailing comma both refuse the whole list.
            const std::optional<std::uint32_t> byte =
                parseHexNumber(trim(list.substr(0, comma)), 2);
            if (!byte) {
                return std::nullopt;
            }
            bytes += static_cast<char>(*byte);
            if (comma == std::string_view::npos) {
                return bytes;
            }
            list = list.substr(comma + 1);
        }
    }

    MapRegistry& into_;
    RegExportParse& result_;
    // Unset before the first key line and after a bad or deleting one; values met in that state
    // are reported and skipped.
    std::optional<Section> current_;
};

} // namespace

// Adds to what the registry already holds and does not clear it first, so a value of the same key
// and name is replaced and others remain. The decoded text is kept in a local because the parser's
// lines point into it.
RegExportParse parseRegExport(std::string_view fileBytes, MapRegistry& into) {
    RegExportParse result;
    const std::string text = decodeText(fileBytes);
    Parser(into, result).run(splitLines(text));
    return result;
}

} // namespace kestrova
