/*
 * Connects the menu command and start-up to SessionLog, with the settings file as the memory
 * between sessions. The command is a toggle: it stops a running record, or else turns the chosen
 * file name into a target, starts it and stores the choice. At start-up a file from the command
 * line wins over the stored target.
 */
#include "app/mainwindow/session_log_command.h"

#include <filesystem>

namespace kestrova {

namespace {

constexpr const char* kLogFilter = "Log files (*.log)|*.log";

SessionLogSettings readSettings(const std::string& iniFileName) {
    if (iniFileName.empty()) {
        return {};
    }
    return ReadSessionLogSettings(ProfileFile(std::filesystem::u8path(iniFileName)).read());
}

// The change is made through update() on the profile's text, where WriteSessionLogSettings() puts
// the session log values.
void remember(const std::string& iniFileName, const SessionLogSettings& settings) {
    if (iniFileName.empty()) {
        return;
    }
    ProfileFile(std::filesystem::u8path(iniFileName)).update([&settings](ProfileText& profile) {
        return WriteSessionLogSettings(profile, settings);
    });
}

} // namespace

void LogToFileCommand(SessionLog& log, Prompts& prompts, const std::string& iniFileName,
                      const std::string& fallbackFolder) {
    SessionLogSettings settings = readSettings(iniFileName);
    if (log.active()) {
        log.stop();
        // Only this flag changes; folder and file stay stored, so the next dialog offers them
        // again.
        settings.logging = false;
        remember(iniFileName, settings);
        return;
    }
    std::string folder = settings.folder;
    if (folder.empty()) {
        folder = settings.file.empty() ? fallbackFolder : FolderOf(settings.file);
    }
    const std::string preset =
        settings.file.empty()
            ? JoinPath(folder, SessionLogFileName(LocalTimeAt(std::chrono::system_clock::now())))
            : settings.file;
    const auto chosen = prompts.saveFileName({kLogToFileTitle, folder, kLogFilter, preset});
    if (!chosen || chosen->empty()) {
        return;
    }
    SessionLogTarget target{*chosen, false};
    // The name alone decides the kind of target. A dated name with no folder part gives ".", since
    // an empty path would make start() only stop.
    if (IsSessionLogFileName(FileNameOf(*chosen))) {
        const std::string chosenFolder = FolderOf(*chosen);
        target = {chosenFolder.empty() ? "." : chosenFolder, true};
    }
    log.start(target);
    settings.logging = true;
    // "/bench/a.log" stores folder "/bench" and that file. A folder target stores an empty file,
    // which makes the next dialog offer a dated name again.
    settings.folder = target.folder ? target.path : FolderOf(target.path);
    settings.file = target.folder ? std::string() : target.path;
    remember(iniFileName, settings);
}

void StartRememberedSessionLog(SessionLog& log, const std::string& iniFileName,
                               const std::string& commandLineFile) {
    if (!commandLineFile.empty()) {
        log.start({commandLineFile, false});
        return;
    }
    const SessionLogTarget target = readSettings(iniFileName).target();
    if (!target.path.empty()) {
        log.start(target);
    }
}

} // namespace kestrova
