#pragma once

#include "record/log_clock.h"
#include "state/profile_file.h"

#include <functional>
#include <string>
#include <string_view>

// Where the session record goes and how the choice is remembered.
namespace kestrova {

// The record's target: a file that every session appends to, or a folder in which every
// session gets a new file named by its date and time.
struct SessionLogTarget {
    std::string path;
    bool folder = false;
};

// "kestrova-2026-12-16_14-03-07.log"
std::string SessionLogFileName(const LocalTime& time);
// True for a name SessionLogFileName gives (the dialog offers one; keeping it means "a new
// file every session in this folder").
bool IsSessionLogFileName(std::string_view name);

// The session's file in `folder`: its dated name, or with "-2", "-3" ... before the
// extension when a file of that name exists already.
std::string SessionLogPathIn(const std::string& folder, const LocalTime& time,
                             const std::function<bool(const std::string&)>& exists);

// The wire trace's file beside a log: ".wire" before the log's extension
// ("session.log" -> "session.wire.log", "session" -> "session.wire").
std::string WireTracePathFor(const std::string& logPath);

// The folder part of a path and its last component ("" and the whole path when it has no
// separator). Both "/" and "\" separate.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
// `name` in `folder` (just `name` when the folder is empty).
std::string JoinPath(const std::string& folder, const std::string& name);

// The settings file's section for the record (read and written only by the record's own
// code; no other section is touched):
//   [SessionLog]
//   Logging=True          the record was on when the operator last chose
//   Folder=/home/op/logs  the folder last chosen (a new file every session)
//   File=                 or the file appended to (empty when a folder was chosen)
inline constexpr const char* kSessionLogSection = "SessionLog";

struct SessionLogSettings {
    bool logging = false;
    std::string folder;
    std::string file;

    // The target a start-up with these settings records to; an empty path when it does not.
    SessionLogTarget target() const;
};

SessionLogSettings ReadSessionLogSettings(const ProfileText& profile);
// False when a value cannot be stored (a path holding a line break).
bool WriteSessionLogSettings(ProfileText& profile, const SessionLogSettings& settings);

} // namespace kestrova
