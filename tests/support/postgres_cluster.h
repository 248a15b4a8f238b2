#pragma once

// A throw-away PostgreSQL server for tests and benchmarks: a new cluster in a temporary folder,
// listening on 127.0.0.1 at a free port and on a socket in that folder, stopped and removed
// when the object goes. Uses the server programs of Debian's `postgresql` package. The server
// refuses to run as root: as root the folder is given to the `postgres` user and the programs
// run through `runuser -u postgres`; as anyone else they run as that user. Where no server
// can be started, skipReason() says why (the test skips with it).
//
//     PostgresCluster cluster;
//     if (!cluster.skipReason().empty()) GTEST_SKIP() << cluster.skipReason();
//     cluster.createDatabase("line");
//     openResultsStore(cluster.url("line"));  // postgresql://postgres@127.0.0.1:PORT/line
#if defined(__linux__)

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrova::test {

class PostgresCluster {
public:
    enum class Auth {
        Trust,           // anyone may connect as anyone, no password
        PasswordOverTcp, // TCP connections need a password (scram-sha-256); the socket trusts
    };

    // Off: the data is thrown away, so the server never flushes it to disk (fsync=off), which
    // makes a stop quick; a benchmark that measures commits wants On.
    enum class Sync { Off, On };

    explicit PostgresCluster(Auth auth = Auth::Trust, Sync sync = Sync::Off) : sync_(sync) {
        const auto bin = serverPrograms();
        if (!bin) {
            skipReason_ = "no PostgreSQL server programs in /usr/lib/postgresql/*/bin "
                          "(Debian package postgresql)";
            return;
        }
        bin_ = *bin;
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kt_postgres_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            skipReason_ = std::string("no temporary folder: ") + std::strerror(errno);
            return;
        }
        dir_ = pattern;
        ::mkdir(socketDir().c_str(), 0700);
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam("postgres");
            if (user == nullptr) {
                skipReason_ = "running as root, and there is no postgres user to run the "
                              "server as";
                return;
            }
            asUser_ = {runuserProgram(), "-u", "postgres", "--"};
            if (::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0 ||
                ::chown(socketDir().c_str(), user->pw_uid, user->pw_gid) != 0) {
                skipReason_ =
                    std::string("cannot give the folder to postgres: ") + std::strerror(errno);
                return;
            }
        }
        std::vector<std::string> initdb{bin_ + "/initdb", "-D",         dataDir(),  "-A",
                                        "trust",          "-U",         "postgres", "-E",
                                        "UTF8",           "--locale=C", "-N"};
        if (auth == Auth::PasswordOverTcp) {
            initdb.push_back("--auth-host=scram-sha-256");
        }
        const int made = run(initdb, dir_ + "/initdb.log");
        if (made != 0) {
            skipReason_ = made < 0 ? "cannot run " + (asUser_.empty() ? initdb[0] : asUser_[0])
                                   : "initdb failed: " + readFile(dir_ + "/initdb.log");
            return;
        }
        for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
            port_ = freePort();
            if (port_ > 0) {
                start();
            }
        }
        if (!running_) {
            skipReason_ = "the server did not start: " + readFile(logPath());
        }
    }

    ~PostgresCluster() {
        stop();
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // Empty once the server runs.
    const std::string& skipReason() const { return skipReason_; }
    int port() const { return port_; }
    bool running() const { return running_; }

    // postgresql://USER@127.0.0.1:PORT/DATABASE
    std::string url(std::string_view database, std::string_view user = "postgres") const {
        return "postgresql://" + std::string(user) + "@127.0.0.1:" + std::to_string(port_) + "/" +
               std::string(database);
    }

    bool createDatabase(const std::string& name) const {
        return run({bin_ + "/createdb", "-h", socketDir(), "-p", std::to_string(port_), "-U",
                    "postgres", name},
                   dir_ + "/admin.log", false) == 0;
    }

    // Runs SQL as the postgres user over the socket; `output` gets psql's unaligned rows.
    bool runSql(const std::string& sql, const std::string& database = "postgres",
                std::string* output = nullptr) const {
        const std::string out = dir_ + "/psql.out";
        const int status =
            run({bin_ + "/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", socketDir(),
                 "-p", std::to_string(port_), "-U", "postgres", "-d", database, "-c", sql},
                out, false);
        if (output != nullptr) {
            *output = readFile(out);
        }
        return status == 0;
    }

    // Starts the server (again, on the same data and port); true once it takes connections.
    bool start() {
        if (running_ || port_ <= 0) {
            return running_;
        }
        const std::string options = "-p " + std::to_string(port_) + " -k " + socketDir() +
                                    " -c listen_addresses=127.0.0.1" +
                                    (sync_ == Sync::Off ? " -c fsync=off" : "");
        running_ = run({bin_ + "/pg_ctl", "-D", dataDir(), "-l", logPath(), "-o", options, "-w",
                        "-t", "60", "start"},
                       dir_ + "/pg_ctl.log") == 0;
        return running_;
    }

    // Stops the server the way an operator's "fast" stop does: sessions are cut off.
    bool stop() {
        if (!running_) {
            return true;
        }
        if (run({bin_ + "/pg_ctl", "-D", dataDir(), "-m", "fast", "-w", "-t", "60", "stop"},
                dir_ + "/pg_ctl.log") != 0) {
            run({bin_ + "/pg_ctl", "-D", dataDir(), "-m", "immediate", "-w", "stop"},
                dir_ + "/pg_ctl.log");
        }
        running_ = false;
        return true;
    }

    // The server's log, for a failing test's message.
    std::string log() const { return readFile(logPath()); }
    // Its data folder (postmaster.pid names the server's process).
    std::string dataDir() const { return dir_ + "/data"; }

private:
    std::string socketDir() const { return dir_ + "/socket"; }
    std::string logPath() const { return dir_ + "/server.log"; }

    // The newest version's programs ("15" after "9.6": compared as numbers).
    static std::optional<std::string> serverPrograms() {
        std::optional<std::string> newest;
        double newestVersion = -1.0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            const std::string bin = entry.path().string() + "/bin";
            const double version = std::atof(entry.path().filename().string().c_str());
            if (::access((bin + "/initdb").c_str(), X_OK) == 0 &&
                ::access((bin + "/pg_ctl").c_str(), X_OK) == 0 && version > newestVersion) {
                newest = bin;
                newestVersion = version;
            }
        }
        return newest;
    }

    // sbin is not on every root's PATH (a CI job's shell, for one).
    static std::string runuserProgram() {
        for (const char* path : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"}) {
            if (::access(path, X_OK) == 0) {
                return path;
            }
        }
        return "runuser";
    }

    // A port nobody listens on now (the kernel's pick for an ephemeral bind).
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            return 0;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t size = sizeof(address);
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port = ntohs(address.sin_port);
        }
        ::close(fd);
        return port;
    }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Runs a program in the cluster's folder with its output in `log`; the exit status, or -1.
    // Server programs run as the postgres user when this process is root; clients need not.
    int run(const std::vector<std::string>& command, const std::string& log,
            bool asServerUser = true) const {
        std::vector<std::string> args = asServerUser ? asUser_ : std::vector<std::string>{};
        args.insert(args.end(), command.begin(), command.end());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            return -1;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                return -1;
            }
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    Sync sync_;
    std::string bin_;
    std::string dir_;
    std::vector<std::string> asUser_;
    std::string skipReason_;
    int port_ = 0;
    bool running_ = false;
};

} // namespace kestrova::test

#endif
