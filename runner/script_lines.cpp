/*
 * Cuts a byte stream into lines and counts each byte consumed, line ends included, so offset_ is
 * where the next line starts and can be handed back to seek(). TextLinesSource gives text in
 * memory the same seekable form.
 */
#include "runner/script_lines.h"

#include "runner/script.h"

namespace kestrova {

bool ScriptLines::next(std::string& line, bool& tooLong) {
    using Traits = std::streambuf::traits_type;
    line.clear();
    tooLong = false;
    // Only a stream with no byte left returns false: "a\n\nb" gives "a", "" and "b", and a final
    // line end adds no empty line.
    int c = source_.sbumpc();
    if (c == Traits::eof()) {
        return false;
    }
    while (c != Traits::eof()) {
        ++offset_;
        if (c == '\n') {
            break;
        }
        if (c == '\r') {
            if (source_.sgetc() == '\n') {
                source_.sbumpc(); // CR LF is one line end
                ++offset_;
            }
            break;
        }
        if (line.size() < kMaxScriptLineBytes) {
            line.push_back(static_cast<char>(c));
        } else {
            // Excess bytes are dropped but still counted, which keeps the next line's offset
            // right.
            tooLong = true;
        }
        c = source_.sbumpc();
    }
    return true;
}

bool ScriptLines::seek(std::uint64_t offset) {
    const auto position = static_cast<std::streamoff>(offset);
    if (source_.pubseekpos(position, std::ios_base::in) != std::streampos(position)) {
        return false;
    }
    offset_ = offset;
    return true;
}

TextLinesSource::TextLinesSource(std::string_view text) {
    // Only read: the get area never writes through the pointer.
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
}

TextLinesSource::pos_type TextLinesSource::seekpos(pos_type position,
                                                   std::ios_base::openmode which) {
    // A position equal to the text's size is allowed and means the end.
    const off_type at = position;
    if ((which & std::ios_base::in) == 0 || at < 0 || at > egptr() - eback()) {
        return pos_type(off_type(-1));
    }
    setg(eback(), eback() + at, egptr());
    return position;
}

} // namespace kestrova
