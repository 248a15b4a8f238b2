#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The settings file in the Windows profile format ("[Section]" lines, each followed by
// "key=value" lines), kept as the file's own bytes. Reading follows the Windows profile
// functions; a write changes only its own line (or adds one line, or one section at the end)
// so comments, unknown sections, blank lines, key order and line ends survive byte for byte.
//
// Reading rules:
// - Lines end at LF; a CR just before the LF belongs to the line end. Every other byte
//   (NUL and 0x80-0xFF included) is data.
// - A line whose first non-blank character is ";" is a comment. A line whose first non-blank
//   character is "[" and which has a "]" names a section: the text between "[" and the first
//   "]", blanks around it removed. Other lines holding a "=" are keys: the name before the
//   first "=", blanks around it removed. Anything else is kept but means nothing.
// - Section and key names match without regard to ASCII case. The first section of a name
//   decides, and the first key of a name within it; keys above the first section belong to
//   no section.
// - A value is the text after the "=", with blanks (space, tab, CR) removed from both ends;
//   then one pair of matching quotes (" or ') around the whole value is dropped. So the
//   leading blank that numbers are written with is not part of the value read; a value
//   written with surrounding blanks or quotes does not read back as written.
namespace kestrova {

namespace profile_detail {
enum class LineKind : unsigned char { Blank, Comment, Section, Key, Other };
// One line, as offsets into the text: [begin, contentEnd) without its line end,
// [contentEnd, end) the line end ("", "\n" or "\r\n"); the name has its blanks removed.
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
    LineKind kind = LineKind::Blank;
    std::size_t nameBegin = 0;
    std::size_t nameEnd = 0;
    std::size_t valueBegin = 0; // key lines: the first byte after the "="
};
} // namespace profile_detail

class ProfileText {
public:
    ProfileText() = default;
    explicit ProfileText(std::string bytes);

    const std::string& bytes() const { return bytes_; }

    // The value of the key, or nothing when the section or the key is missing.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;

    // Like reading into a buffer of maxChars + 1 characters: the value (or, when the key is
    // missing, the default without its trailing blanks) cut to at most maxChars characters.
    std::string getLimited(std::string_view section, std::string_view key,
                           std::string_view defaultValue, std::size_t maxChars) const;

    // Key names and values of the section's keys in file order (duplicates included).
    std::vector<std::pair<std::string, std::string>> getSection(std::string_view section) const;

    // Names of the sections in file order, as spelled in the file.
    std::vector<std::string> sectionNames() const;

    // Writes "key=value": replaces the value of the key's line (the bytes up to and including
    // its "=" stay), or adds the line after the last key of the section (directly after the
    // header when it has none), or adds the section with the key at the end of the text.
    // New lines take the line end of the text (CR LF when it has none yet). Refuses, changing
    // nothing, a value holding a CR or LF, and names that could not be found again: empty,
    // with surrounding blanks, a line break, "=" or a leading "[" or ";" in a key, "]" in a
    // section.
    bool set(std::string_view section, std::string_view key, std::string_view value);

private:
    std::string bytes_;
    std::vector<profile_detail::Line> lines_; // the parse of bytes_, redone after each write
};

// The settings file on disk. A missing or unreadable file reads as an empty text. Writes go
// to a temporary file beside the target, which replaces it only once the new bytes are proven
// on disk, so a full disk or a crash leaves the old file as it was, never half of one.
class ProfileFile {
public:
    explicit ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    ProfileText read() const;
    bool write(const ProfileText& text) const;
    // On failure error names the file and the reason.
    bool write(const ProfileText& text, std::string& error) const;
    // Read, edit, write back; creates the file when it is missing. Writes nothing when the
    // file exists but cannot be read, or when the edit returns false (error stays empty then).
    bool update(const std::function<bool(ProfileText&)>& edit) const;
    bool update(const std::function<bool(ProfileText&)>& edit, std::string& error) const;
    // update() setting one key.
    bool writeKey(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::filesystem::path path_;
};

} // namespace kestrova
