/*
 * Tests paths ahead of their use, so that an unusable file is told before the work and not after
 * it. SettingsFileProblem, ReportPathProblem and AppendPathProblem rule out folders and special
 * files through kindProblem and then try a real open or create; RunOutputsProblem compares outputs
 * with inputs instead. A returned text is the problem, nullopt means none was found.
 */
#include "headless/run_checks.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "headless/several_ports_run.h"
#include "platform/same_file.h"
#include "record/session_log_files.h"
#include "store/store_target.h"

namespace kestrova {

namespace {

// A failed stream open need not set errno; without EIO a code of 0 would give a text that speaks
// of success.
std::string systemReason(int code) {
    return std::generic_category().message(code != 0 ? code : EIO);
}

// A missing file is no problem here, because an output may be new; SettingsFileProblem, which
// needs the file, looks for Missing itself first.
std::optional<std::string> kindProblem(FileCalls& calls, const std::string& path) {
    FileCalls::Info info;
    if (const FileCalls::Failure failure = calls.inspect(path, info)) {
        return failure;
    }
    if (info.kind == FileCalls::Kind::Directory) {
        return std::string("it is a folder");
    }
    if (info.kind == FileCalls::Kind::Other) {
        return std::string("it is not a regular file");
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> SettingsFileProblem(const std::string& path) {
    SystemFileCalls calls;
    FileCalls::Info info;
    if (const FileCalls::Failure failure = calls.inspect(path, info)) {
        return failure;
    }
    if (info.kind == FileCalls::Kind::Missing) {
        return systemReason(ENOENT);
    }
    if (const std::optional<std::string> kind = kindProblem(calls, path)) {
        return kind;
    }
    // Cleared so that an errno left by an earlier call is not given as the reason.
    errno = 0;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in.is_open()) {
        return systemReason(errno);
    }
    return std::nullopt;
}

std::optional<std::string> ReportPathProblem(const std::string& path, FileCalls& calls) {
    if (const std::optional<std::string> kind = kindProblem(calls, path)) {
        return kind;
    }
    std::string folder = FolderOf(calls.resolveTarget(path));
    // A bare name such as report.xml has no folder part, so the probe goes to the current folder.
    if (folder.empty()) {
        folder = ".";
    }
    std::random_device random;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string probe =
            JoinPath(folder, ".kestrova-report-probe-" + std::to_string(random()));
        FileCalls::Handle handle = 0;
        const FileCalls::Failure failure = calls.createNew(probe, std::nullopt, handle);
        if (!failure) {
            calls.close(handle);
            calls.remove(probe);
            return std::nullopt;
        }
        // Only a name already taken earns another random one, up to five tries; a refusal such as
        // denied permission returns at once. The test reads the failure's text, so a clash has to
        // keep the word "exists" in it.
        if (failure->find("exists") == std::string::npos) {
            return failure;
        }
    }
    return std::string("no new file can be made beside it");
}

std::optional<std::string> AppendPathProblem(const std::string& path) {
    SystemFileCalls calls;
    if (const std::optional<std::string> kind = kindProblem(calls, path)) {
        return kind;
    }
    errno = 0;
    // Append mode leaves the contents of a present file alone; a missing one is created empty by
    // this check.
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::app);
    if (!out.is_open()) {
        return systemReason(errno);
    }
    return std::nullopt;
}

std::optional<std::string> RunOutputsProblem(const HeadlessOptions& options,
                                             const std::string& iniFileName) {
    std::vector<RoleFile> inputs{{"the script", options.scriptPath},
                                 {"the settings file", iniFileName}};
    // A flush target takes precedence. One that does not parse adds no inputs and is not reported
    // here.
    const std::string store =
        options.flushTarget.empty() ? options.resultsTarget : options.flushTarget;
    if (!store.empty()) {
        if (const TargetParse parse = parseStoreTarget(store); parse.target) {
            for (const std::string& file : storeFiles(*parse.target)) {
                inputs.push_back({"the results store", file});
            }
        }
    }
    std::vector<RoleFile> outputs{{"--junit", options.junitPath}};
    // Each log brings a second output, its wire trace, and both are held against the inputs.
    for (const std::string& log : DeviceLogPaths(options)) {
        outputs.push_back({"--log", log});
        outputs.push_back({"the wire trace", WireTracePathFor(log)});
    }
    return OutputOverInput(inputs, outputs);
}

} // namespace kestrova
