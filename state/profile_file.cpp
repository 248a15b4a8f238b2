/*
 * Parses profile text into a table of lines held as byte offsets and answers lookups and edits
 * from that table. Each edit splices bytes into the text and splits it all again, because offsets
 * behind the splice would otherwise point at the wrong bytes. Lookups and edits both find the
 * section first, then the key inside that section's range of lines, so they agree on which line
 * counts. An update on disk reads the bytes, hands the parsed text to the caller's edit, and
 * writes back when the edit returns true.
 */
#include "state/profile_file.h"

#include "platform/proven_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace kestrova {

namespace {

using profile_detail::Line;
using profile_detail::LineKind;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The result is a view into the same buffer, even when it is empty, which setName() depends on to
// turn it back into offsets.
std::string_view trimmed(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && isBlank(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    while (last > first && isBlank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiUpper(a[i]) != asciiUpper(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view nameOf(std::string_view text, const Line& line) {
    return text.substr(line.nameBegin, line.nameEnd - line.nameBegin);
}

// name has to be a view into text's own buffer, since its offset comes from subtracting the two
// data pointers; a copied string would give a meaningless position.
void setName(std::string_view text, std::string_view name, Line& line) {
    line.nameBegin = static_cast<std::size_t>(name.data() - text.data());
    line.nameEnd = line.nameBegin + name.size();
}

// The order of the tests decides the kind: ";a=1" is a comment, and "[a=1" without a "]" is Other,
// never a key. Name offsets are set for sections and keys only, valueBegin for keys only, so
// callers check the kind first.
void classify(std::string_view text, Line& line) {
    const std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
    const std::string_view body = trimmed(content);
    if (body.empty()) {
        line.kind = LineKind::Blank;
        return;
    }
    if (body.front() == ';') {
        line.kind = LineKind::Comment;
        return;
    }
    if (body.front() == '[') {
        const std::size_t close = body.find(']');
        if (close == std::string_view::npos) {
            line.kind = LineKind::Other;
            return;
        }
        line.kind = LineKind::Section;
        setName(text, trimmed(body.substr(1, close - 1)), line);
        return;
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        line.kind = LineKind::Other;
        return;
    }
    const std::string_view name = trimmed(content.substr(0, equals));
    if (name.empty()) {
        line.kind = LineKind::Other;
        return;
    }
    line.kind = LineKind::Key;
    setName(text, name, line);
    // equals counts from the untrimmed content, so adding line.begin gives an offset in the whole
    // text. With "  Port = 7" starting at offset 10, the "=" is at 7 in the line: the name spans
    // 12 to 16 and the value begins at 18.
    line.valueBegin = line.begin + equals + 1;
}

// The lines cover the text without gaps. "a\r\nb" gives begin 0, contentEnd 1, end 3, then begin
// 3, contentEnd 4, end 4; equal contentEnd and end mark a last line with no line end. A final LF
// adds no empty line after it.
std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        const std::size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) {
            line.contentEnd = text.size();
            line.end = text.size();
        } else {
            line.contentEnd = (lf > pos && text[lf - 1] == '\r') ? lf - 1 : lf;
            line.end = lf + 1;
        }
        classify(text, line);
        lines.push_back(line);
        pos = line.end;
    }
    return lines;
}

// The lines [first, last) of the first section of that name; nothing when it is missing.
struct SectionRange {
    std::size_t header = 0;
    std::size_t first = 0;
    std::size_t last = 0;
};

std::optional<SectionRange> findSection(std::string_view text, const std::vector<Line>& lines,
                                        std::string_view name) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::Section || !sameName(nameOf(text, lines[i]), name)) {
            continue;
        }
        SectionRange range{i, i + 1, i + 1};
        while (range.last < lines.size() && lines[range.last].kind != LineKind::Section) {
            ++range.last;
        }
        return range;
    }
    return std::nullopt;
}

std::optional<std::size_t> findKey(std::string_view text, const std::vector<Line>& lines,
                                   const SectionRange& range, std::string_view key) {
    for (std::size_t i = range.first; i < range.last; ++i) {
        if (lines[i].kind == LineKind::Key && sameName(nameOf(text, lines[i]), key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::string valueOf(std::string_view text, const Line& line) {
    std::string_view value =
        trimmed(text.substr(line.valueBegin, line.contentEnd - line.valueBegin));
    // At least two characters are needed, or a lone quote would count as both ends of a pair. The
    // trimming is already done, so blanks inside the quotes stay part of the value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// Line end used for new lines: that of the first line of the text that has one.
std::string_view lineEndOf(std::string_view text) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos || (lf > 0 && text[lf - 1] == '\r')) {
        return "\r\n";
    }
    return "\n";
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool validSectionName(std::string_view name) {
    return !name.empty() && trimmed(name) == name && !hasLineBreak(name) &&
           name.find(']') == std::string_view::npos;
}

// The emptiness test comes first because front() needs a character. The refused forms would be
// classified differently on the next split: "a=b" would be read as key "a", and ";a" as a comment.
bool validKeyName(std::string_view name) {
    return !name.empty() && trimmed(name) == name && !hasLineBreak(name) &&
           name.find('=') == std::string_view::npos && name.front() != '[' && name.front() != ';';
}

} // namespace

// bytes_ is declared before lines_, so it is filled before splitLines() reads it. Since lines_
// holds offsets and no pointers, a copied ProfileText has a valid table for its own bytes.
ProfileText::ProfileText(std::string bytes)
    : bytes_(std::move(bytes)), lines_(splitLines(bytes_)) {}

std::optional<std::string> ProfileText::get(std::string_view section, std::string_view key) const {
    const std::vector<Line>& lines = lines_;
    const std::optional<SectionRange> range = findSection(bytes_, lines, section);
    if (!range) {
        return std::nullopt;
    }
    const std::optional<std::size_t> index = findKey(bytes_, lines, *range, key);
    if (!index) {
        return std::nullopt;
    }
    return valueOf(bytes_, lines[*index]);
}

std::string ProfileText::getLimited(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t maxChars) const {
    std::string value;
    // A key that is present but empty counts as found and gives an empty string, not the default.
    if (std::optional<std::string> found = get(section, key)) {
        value = std::move(*found);
    } else {
        // The profile functions drop a default's trailing blanks.
        std::size_t length = defaultValue.size();
        while (length > 0 &&
               (defaultValue[length - 1] == ' ' || defaultValue[length - 1] == '\t')) {
            --length;
        }
        value.assign(defaultValue.substr(0, length));
    }
    if (value.size() > maxChars) {
        value.resize(maxChars);
    }
    return value;
}

std::vector<std::pair<std::string, std::string>>
ProfileText::getSection(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    const std::vector<Line>& lines = lines_;
    const std::optional<SectionRange> range = findSection(bytes_, lines, section);
    if (!range) {
        return entries;
    }
    for (std::size_t i = range->first; i < range->last; ++i) {
        if (lines[i].kind == LineKind::Key) {
            entries.emplace_back(nameOf(bytes_, lines[i]), valueOf(bytes_, lines[i]));
        }
    }
    return entries;
}

std::vector<std::string> ProfileText::sectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind == LineKind::Section) {
            names.emplace_back(nameOf(bytes_, line));
        }
    }
    return names;
}

bool ProfileText::set(std::string_view section, std::string_view key, std::string_view value) {
    if (!validSectionName(section) || !validKeyName(key) || hasLineBreak(value)) {
        return false;
    }
    // lines refers to lines_ itself, so each branch below works out its offsets first, then
    // changes bytes_, then replaces lines_ and returns at once; a range or line used after that
    // would be stale.
    const std::vector<Line>& lines = lines_;
    const std::string eol(lineEndOf(bytes_));
    const std::optional<SectionRange> range = findSection(bytes_, lines, section);

    if (!range) {
        std::string added;
        // Without this the header would join the unfinished last line. Text "a=1" given section S,
        // key k and value v becomes "a=1\r\n[S]\r\nk=v\r\n".
        if (!bytes_.empty() && bytes_.back() != '\n') {
            added += eol;
        }
        added += '[';
        added += section;
        added += ']';
        added += eol;
        added += key;
        added += '=';
        added += value;
        added += eol;
        bytes_ += added;
        lines_ = splitLines(bytes_);
        return true;
    }

    if (const std::optional<std::size_t> index = findKey(bytes_, lines, *range, key)) {
        const Line& line = lines[*index];
        bytes_.replace(line.valueBegin, line.contentEnd - line.valueBegin, value);
        lines_ = splitLines(bytes_);
        return true;
    }

    // Starting at the header covers a section without keys. Blank lines and comments behind the
    // last key stay below the new line, so a comment leading into the next section keeps its
    // place.
    std::size_t after = range->header;
    for (std::size_t i = range->first; i < range->last; ++i) {
        if (lines[i].kind == LineKind::Key) {
            after = i;
        }
    }
    const Line& anchor = lines[after];
    std::string added;
    if (anchor.end == anchor.contentEnd) {
        // The anchor is the last line and has no line end: it gets one, the new line does not.
        added += eol;
        added += key;
        added += '=';
        added += value;
    } else {
        added += key;
        added += '=';
        added += value;
        added += eol;
    }
    bytes_.insert(anchor.end, added);
    lines_ = splitLines(bytes_);
    return true;
}

namespace {

// The file's bytes: empty when the file does not exist, nothing when it exists but cannot be
// read (a write must then not replace it with a file that lost everything else).
std::optional<std::string> readBytes(const std::filesystem::path& path) {
    std::error_code ec;
    // exists() returns false both for a missing file and for a failed query; only ec tells them
    // apart, and a failed query must not pass for an empty file.
    if (!std::filesystem::exists(path, ec)) {
        return ec ? std::nullopt : std::optional<std::string>(std::string());
    }
    // Binary mode keeps Windows from turning CR LF into LF, which would change the line ends on
    // the next write.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::string utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

} // namespace

ProfileText ProfileFile::read() const {
    std::optional<std::string> bytes = readBytes(path_);
    return bytes ? ProfileText(std::move(*bytes)) : ProfileText();
}

bool ProfileFile::write(const ProfileText& text) const {
    std::string ignored;
    return write(text, ignored);
}

bool ProfileFile::write(const ProfileText& text, std::string& error) const {
    // The proven write keeps a link a link and an existing file's permissions.
    return WriteFileProven(utf8Name(path_), text.bytes(), error);
}

bool ProfileFile::update(const std::function<bool(ProfileText&)>& edit) const {
    std::string ignored;
    return update(edit, ignored);
}

bool ProfileFile::update(const std::function<bool(ProfileText&)>& edit, std::string& error) const {
    error.clear();
    std::optional<std::string> bytes = readBytes(path_);
    if (!bytes) {
        error = utf8Name(path_) + ": the file could not be read, so it is left as it is";
        return false;
    }
    ProfileText text(std::move(*bytes));
    if (!edit(text)) {
        return false;
    }
    return write(text, error);
}

bool ProfileFile::writeKey(std::string_view section, std::string_view key,
                           std::string_view value) const {
    // The lambda may capture by reference because update() runs it before returning. A refusal by
    // set() comes back as false and leaves the file untouched.
    return update([&](ProfileText& text) { return text.set(section, key, value); });
}

} // namespace kestrova
