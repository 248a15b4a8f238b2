#pragma once

#include "record/log_clock.h"
#include "record/record_header.h"
#include "record/wire_trace.h"
#include "log_text.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Reading a session record back the way someone checking a bug report would.
namespace kestrova::recordtest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The header lines of a record file, wherever they are.
inline std::string headerLines(const std::string& file) {
    std::string text;
    for (const std::string& line : linesOf(file)) {
        if (IsRecordHeaderLine(line)) {
            text += line;
        }
    }
    return text;
}

// The session log without its stamps and header lines, checking on the way that every other
// line has a stamp that parses, a blank behind it unless the line is empty, and that no
// stamp is earlier than the one before.
inline std::string unstampedLog(const std::string& log) {
    std::string text;
    std::string last;
    for (const std::string& line : linesOf(log)) {
        if (IsRecordHeaderLine(line)) {
            continue;
        }
        EXPECT_GT(line.size(), kLogStampLength) << line;
        if (line.size() <= kLogStampLength) {
            continue;
        }
        const std::string stamp = line.substr(0, kLogStampLength);
        EXPECT_TRUE(ParseLogStamp(stamp)) << line;
        const std::string rest = line.substr(kLogStampLength);
        const bool empty = rest == "\r\n" || rest == "\n";
        EXPECT_TRUE(empty || rest[0] == ' ') << line;
        EXPECT_NE(rest, " \r\n") << "a blank behind the stamp of an empty line";
        EXPECT_GE(stamp, last) << line;
        last = stamp;
        text += empty ? rest : rest.substr(1);
    }
    return text;
}

// The trace's lines read back, header lines left out; every other line must be one.
inline std::vector<WireLine> wireLines(const std::string& trace) {
    std::vector<WireLine> lines;
    for (const std::string& line : linesOf(trace)) {
        if (IsRecordHeaderLine(line)) {
            continue;
        }
        EXPECT_EQ(line.substr(line.size() >= 2 ? line.size() - 2 : 0), "\r\n") << line;
        const auto parsed = ParseWireLine(line.substr(0, line.size() - 2));
        EXPECT_TRUE(parsed) << line;
        if (parsed) {
            lines.push_back(*parsed);
        }
    }
    return lines;
}

inline std::vector<std::string> chunksOf(const std::vector<WireLine>& lines,
                                         const std::string& word) {
    std::vector<std::string> chunks;
    for (const WireLine& line : lines) {
        if (line.word == word) {
            chunks.push_back(line.bytes);
        }
    }
    return chunks;
}

class TempFolder {
public:
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string root() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
};

} // namespace kestrova::recordtest
