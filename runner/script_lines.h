#pragma once

#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>

// The lines of a script as a run reads them: one at a time, each with the offset it starts
// at, so a repeat block can be read again from its first line. Line ends CR LF, LF or CR. A
// line is never held longer than kMaxScriptLineBytes, so a file without line ends cannot fill
// the memory.
namespace kestrova {

// Where a run gets its lines: the engine reads through this and never opens anything itself.
// The driver chooses the source (a text in memory, the file the script was checked from).
class ScriptLineSource {
public:
    virtual ~ScriptLineSource() = default;

    // The next line without its line end; false at the end, or when the lines can no longer
    // be read (then error() says why). `tooLong` tells that the line went on past the limit
    // (what was past it has been skipped).
    virtual bool next(std::string& line, bool& tooLong) = 0;
    // Where the next line starts.
    virtual std::uint64_t offset() const = 0;
    // Continues at `offset` (0, or one offset() gave); false when the source cannot go there.
    virtual bool seek(std::uint64_t offset) = 0;
    // Why the lines cannot be read as they were checked; empty while they can.
    virtual std::string error() const = 0;
};

// The lines of a stream buffer (the buffer must outlive the reader).
class ScriptLines : public ScriptLineSource {
public:
    explicit ScriptLines(std::streambuf& source) : source_(source) {}

    bool next(std::string& line, bool& tooLong) override;
    std::uint64_t offset() const override { return offset_; }
    bool seek(std::uint64_t offset) override;
    std::string error() const override { return {}; }

private:
    std::streambuf& source_;
    std::uint64_t offset_ = 0;
};

// A text held in memory as a stream buffer (the text must outlive it).
class TextLinesSource : public std::streambuf {
public:
    explicit TextLinesSource(std::string_view text);

protected:
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
};

// The lines of a text held in memory (the text must outlive them).
class TextScriptLines final : public ScriptLineSource {
public:
    explicit TextScriptLines(std::string_view text) : buffer_(text), lines_(buffer_) {}
    TextScriptLines(const TextScriptLines&) = delete;
    TextScriptLines& operator=(const TextScriptLines&) = delete;

    bool next(std::string& line, bool& tooLong) override { return lines_.next(line, tooLong); }
    std::uint64_t offset() const override { return lines_.offset(); }
    bool seek(std::uint64_t offset) override { return lines_.seek(offset); }
    std::string error() const override { return {}; }

private:
    TextLinesSource buffer_;
    ScriptLines lines_;
};

} // namespace kestrova
