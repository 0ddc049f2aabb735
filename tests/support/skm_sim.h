#pragma once
// Runs the management system simulator (tools/sim/management) as a process
// of its own in the test's network namespace, and reads back its log: one
// entry per line, messages decoded into sequence and items.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/spawn_with_output.h"

namespace tarv::testing {

struct skm_entry {
  long long ms = 0;  // since the simulator started
  // "registration", "status", "acknowledged", "announced", "malformed"...
  std::string kind;
  // Messages only.
  std::uint8_t sequence = 0;
  std::vector<std::uint8_t> tags;
  std::map<std::uint8_t, bytes> items;
  std::string line;
};

class skm_sim {
 public:
  // args: the simulator's own options (--address, --unit, --ack-after...).
  explicit skm_sim(std::vector<std::string> args) : log_path_(dir_.file("skm.log")) {
    args.insert(args.begin(), {TARV_SKM_SIM, "--log", log_path_});
    spawn(args);
    await_ready();
  }
  skm_sim(const skm_sim&) = delete;
  skm_sim& operator=(const skm_sim&) = delete;
  // A simulator that did not end cleanly (a sanitizer finding, a crash)
  // fails the test.
  ~skm_sim() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(output_);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "tarv-skm-sim ended with status " << status;
  }

  std::vector<skm_entry> log() const {
    std::vector<skm_entry> entries;
    std::istringstream in(read_file(log_path_));
    for (std::string line; std::getline(in, line);) entries.push_back(parse(line));
    return entries;
  }

  // The entries of one kind, in the order they came.
  std::vector<skm_entry> entries(const std::string& kind) const {
    std::vector<skm_entry> chosen;
    for (skm_entry& e : log()) {
      if (e.kind == kind) chosen.push_back(std::move(e));
    }
    return chosen;
  }

 private:
  static skm_entry parse(const std::string& line) {
    skm_entry e;
    e.line = line;
    std::istringstream words(line);
    words >> e.ms >> e.kind;
    if (e.kind != "registration" && e.kind != "status") return e;
    std::string word;
    unsigned sequence = 0;
    words >> word >> sequence >> word;  // "sequence" N "items"
    e.sequence = static_cast<std::uint8_t>(sequence);
    while (words >> word && word != "from") {
      const std::size_t equals = word.find('=');
      const auto tag = static_cast<std::uint8_t>(std::stoul(word.substr(0, equals), nullptr, 16));
      bytes value;
      for (std::size_t i = equals + 1; i + 1 < word.size(); i += 2) {
        value.push_back(static_cast<std::uint8_t>(std::stoul(word.substr(i, 2), nullptr, 16)));
      }
      e.tags.push_back(tag);
      e.items[tag] = value;
    }
    return e;
  }

  void spawn(const std::vector<std::string>& args) { pid_ = spawn_with_output(args, output_, "tarv-skm-sim"); }

  void await_ready() {
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find("ready\n") == std::string::npos) {
      pollfd entry{output_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      char chunk[64];
      ssize_t got = 0;
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0 ||
          (got = ::read(output_, chunk, sizeof chunk)) <= 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(output_);
        throw std::runtime_error("tarv-skm-sim did not get ready");
      }
      seen.append(chunk, static_cast<std::size_t>(got));
    }
  }

  scratch_dir dir_;
  std::string log_path_;
  pid_t pid_ = -1;
  int output_ = -1;
};

}  // namespace tarv::testing
