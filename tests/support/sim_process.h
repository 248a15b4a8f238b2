#pragma once

// The kestrova-sim program as a device that can be unplugged (ended) and plugged in again
// (started anew on the same link path). For tests and benchmarks on systems with
// pseudo-terminals.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kestrova::testing {

class SimProcess {
public:
    SimProcess(std::string program, std::string link)
        : program_(std::move(program)), link_(std::move(link)) {}
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& link() const { return link_; }
    bool running() const { return pid_ > 0; }

    // Starts the program (its printed path goes nowhere); true once its link exists.
    bool start(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        if (pid_ > 0) {
            return true;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> args{program_, "--link", link_};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int rc =
            ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            return false;
        }
        pid_ = pid;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        struct stat info {};
        while (::stat(link_.c_str(), &info) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Ends the program as an unplug does to a device: its terminal hangs up and its link goes.
    void stop() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pid_ = -1;
        ::unlink(link_.c_str()); // a killed program may leave it
    }

private:
    std::string program_;
    std::string link_;
    pid_t pid_ = -1;
};

} // namespace kestrova::testing
