#pragma once

// A PostgreSQL server that hangs: every process of a PostgresCluster stopped (SIGSTOP), so its
// connections stay open and silent while the kernel still answers for it. The processes go on
// again (SIGCONT) when the object goes, whatever way the test leaves.
//
//     StoppedServer hung(cluster);
//     ASSERT_GE(hung.processes().size(), 2u);
#if defined(__linux__)

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>

#include "postgres_cluster.h"

namespace kestrova::test {

// The server's processes (the postmaster and every child of it), from its pid file.
inline std::vector<pid_t> serverProcesses(const PostgresCluster& cluster) {
    std::vector<pid_t> pids;
    std::ifstream pidFile(cluster.dataDir() + "/postmaster.pid");
    long postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0) {
        return pids;
    }
    pids.push_back(static_cast<pid_t>(postmaster));
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces, never a ')' after it.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent && parent == postmaster) {
            pids.push_back(static_cast<pid_t>(std::stol(line)));
        }
    }
    return pids;
}

class StoppedServer {
public:
    explicit StoppedServer(const PostgresCluster& cluster) : pids_(serverProcesses(cluster)) {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGSTOP);
        }
    }
    ~StoppedServer() { resume(); }
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;

    // The processes stopped: the postmaster first, then its children.
    const std::vector<pid_t>& processes() const { return pids_; }

    // Early, when the test wants the server back before its end.
    void resume() {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGCONT);
        }
        pids_.clear();
    }

private:
    std::vector<pid_t> pids_;
};

} // namespace kestrova::test

#endif
