#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "runner/script.h"
#include "runner/script_lines.h"

// The file side of a script, which is the driver's: checking a script file (ReadScriptFile,
// declared with the script) and reading its lines again as the run reaches them. The run
// engine only ever sees a ScriptLineSource.
namespace kestrova {

// The lines of the file a script was checked from, for its run. The file is opened here; it
// must still be as it was checked (size and time) when it is opened and at the start of every
// pass, else error() says so and no line comes.
class FileScriptLines final : public ScriptLineSource {
public:
    explicit FileScriptLines(const Script& script);
    FileScriptLines(const FileScriptLines&) = delete;
    FileScriptLines& operator=(const FileScriptLines&) = delete;

    bool next(std::string& line, bool& tooLong) override;
    std::uint64_t offset() const override { return lines_.offset(); }
    bool seek(std::uint64_t offset) override;
    std::string error() const override { return error_; }

private:
    void checkStamp();
    void fail(std::string message);

    std::string path_;
    std::uint64_t size_ = 0;
    std::int64_t time_ = 0;
    std::ifstream file_;
    ScriptLines lines_;
    std::string error_;
};

// The source a run of `script` reads: its file again, or the text it was checked from. The
// script must outlive the source.
std::unique_ptr<ScriptLineSource> OpenScriptLines(const Script& script);

} // namespace kestrova
