#pragma once
// A PostgreSQL server of the test's own: initdb into a private directory,
// started with pg_ctl as an unprivileged user, reachable only through a
// socket in that directory (no TCP port), stopped and removed at the end.
// Never the machine's own cluster. PostgreSQL refuses to run as root, so the
// server runs as "nobody"; the test, as root, reaches its socket anyway.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace tarv::testing {

class postgres_server {
 public:
  postgres_server() : bin_(find_binaries()), data_(dir_.path() / "data") {
    const passwd* user = ::getpwnam("nobody");
    if (user == nullptr) throw std::runtime_error("no user nobody to run PostgreSQL as");
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    if (::chown(dir_.path().c_str(), uid_, gid_) != 0) throw std::runtime_error("cannot hand the directory over");
    run_as_owner(
        {bin_ + "/initdb", "--no-sync", "--auth=trust", "--username=fleet", "--encoding=UTF8", "-D", data_.string()});
    const std::string options = "-c listen_addresses= -c fsync=off -c synchronous_commit=off -k " + socket_dir();
    run_as_owner({bin_ + "/pg_ctl", "-D", data_.string(), "-l", (dir_.path() / "server.log").string(), "-o", options,
                  "-w", "-t", "60", "start"});
    started_ = true;
  }
  postgres_server(const postgres_server&) = delete;
  postgres_server& operator=(const postgres_server&) = delete;
  ~postgres_server() {
    if (started_) run_as_owner({bin_ + "/pg_ctl", "-D", data_.string(), "-m", "immediate", "-w", "stop"}, false);
  }

  // A libpq connection string for a database of this server.
  std::string connection_string(const std::string& database = "postgres") const {
    return "host=" + socket_dir() + " port=5432 user=fleet dbname=" + database;
  }
  // The store's location of a new, empty database.
  std::string new_database(const std::string& name) const {
    run_as_owner({bin_ + "/createdb", "-h", socket_dir(), "-U", "fleet", name});
    return "postgresql:" + connection_string(name);
  }

 private:
  static std::string find_binaries() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql")) {
      if (std::filesystem::exists(entry.path() / "bin/initdb")) found.push_back((entry.path() / "bin").string());
    }
    if (found.empty()) throw std::runtime_error("no PostgreSQL server installed (initdb)");
    std::sort(found.begin(), found.end());
    return found.back();
  }

  std::string socket_dir() const { return dir_.path().string(); }

  void run_as_owner(const std::vector<std::string>& args, bool must_succeed = true) const {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0) ::_exit(126);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const int log = ::open((dir_.path() / "tools.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (log < 0 || ::dup2(log, STDOUT_FILENO) < 0 || ::dup2(log, STDERR_FILENO) < 0) ::_exit(125);
      if (::chdir(dir_.path().c_str()) != 0) ::_exit(124);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (must_succeed && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
      throw std::runtime_error(args.front() + " failed: " + read_file((dir_.path() / "tools.log").string()) +
                               read_file((dir_.path() / "server.log").string()));
    }
  }

  std::string bin_;
  scratch_dir dir_;
  std::filesystem::path data_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool started_ = false;
};

}  // namespace tarv::testing
