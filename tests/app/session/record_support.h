#pragma once

#include "record/log_clock.h"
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

// The session log without its stamps, checking on the way that every line has a stamp
// that parses and that no stamp is earlier than the one before.
inline std::string unstampedLog(const std::string& log) {
    std::string text;
    std::string last;
    for (const std::string& line : linesOf(log)) {
        EXPECT_GT(line.size(), kLogStampLength) << line;
        if (line.size() <= kLogStampLength) {
            continue;
        }
        const std::string stamp = line.substr(0, kLogStampLength);
        EXPECT_TRUE(ParseLogStamp(stamp)) << line;
        EXPECT_EQ(line[kLogStampLength], ' ') << line;
        EXPECT_GE(stamp, last) << line;
        last = stamp;
        text += line.substr(kLogStampLength + 1);
    }
    return text;
}

// The trace's lines read back; every line must be one.
inline std::vector<WireLine> wireLines(const std::string& trace) {
    std::vector<WireLine> lines;
    for (const std::string& line : linesOf(trace)) {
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
