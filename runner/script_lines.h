#pragma once

#include <cstdint>
#include <streambuf>
#include <string>

// The lines of a script as a run reads them: one at a time from a file or a text, each with
// the offset it starts at, so a repeat block can be read again from its first line. Line
// ends CR LF, LF or CR. A line is never held longer than kMaxScriptLineBytes, so a file
// without line ends cannot fill the memory.
namespace kestrova {

class ScriptLines {
public:
    // `source` must outlive the reader.
    explicit ScriptLines(std::streambuf& source) : source_(source) {}

    // The next line without its line end; false at the end. `tooLong` tells that the line
    // went on past the limit (what was past it has been skipped).
    bool next(std::string& line, bool& tooLong);
    // Where the next line starts.
    std::uint64_t offset() const { return offset_; }
    // Continues at `offset` (one next() gave); false when the source cannot go there.
    bool seek(std::uint64_t offset);

private:
    std::streambuf& source_;
    std::uint64_t offset_ = 0;
};

// A text held in memory as a source of lines (the text must outlive it).
class TextLinesSource : public std::streambuf {
public:
    explicit TextLinesSource(const std::string& text);

protected:
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
};

} // namespace kestrova
