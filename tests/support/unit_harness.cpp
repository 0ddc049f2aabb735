/*
 * Gives each lan and unit its own number for names and addresses, prepares a state directory by
 * script, and forks a child that execs the sandbox around the daemon. The two sides meet through
 * files there: the test waits for sandbox.pid, moves one end of a veth pair into that process's
 * network namespace, and then writes link-ready. Commands travel over that link, while tool calls
 * are read back from tools.log. exit_status_ ties the life cycle together: wait_exit() sets it
 * when it reaps the child, start_sandbox() clears it, and kill(), start_again() and the destructor
 * decide by it.
 */
#include "tests/support/unit_harness.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"

#include <net/if.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/mcmd/transaction.h"
#include "daemon/core/system_actions.h"
#include "tests/support/main_loop.h"
#include "tests/support/private_network.h"

namespace tarv::testing {

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;

// Lans and units draw from this one count, so a lan's subnet never coincides with that of a unit
// numbered after it. It is 8 bits wide because the number becomes an octet of 10.78.K.x.
std::uint8_t units_made = 0;

std::uint8_t next_index() { return ++units_made; }

// For steps the test cannot go on without. The destructors call run() directly instead and ignore
// its result, because an exception leaving a destructor would end the program.
void must_run(const std::vector<std::string>& argv) {
  if (kvnd::system_actions::run(argv) != 0) {
    std::string line;
    for (const auto& a : argv) line += a + " ";
    throw std::runtime_error("failed: " + line);
  }
}

// Drops the lines of the named parameters (every index) from a parameter file.
void remove_parameters(const scratch_dir& state, const std::string& file, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::istringstream lines(read_file(state.file(file)));
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    // The "#" closes the name, so removing "IP" drops lines starting "IP#" but keeps those
    // starting "IP-ADDRESS#".
    const bool named =
        std::any_of(names.begin(), names.end(), [&](const std::string& n) { return line.starts_with(n + "#"); });
    if (!named) kept += line + "\n";
  }
  state.write(file, kept);
}

}  // namespace

// Foretells what next_index() will return, so it holds only until the next lan or unit is made:
// after two of them it gives 10.78.3.1.
net::ipv4 unit::next_peer_address() { return net::ipv4(10, 78, static_cast<std::uint8_t>(units_made + 1), 1); }

lan::lan() : index_(next_index()), name_("lan" + std::to_string(index_)) {
  require_private_network();
  must_run({"ip", "link", "add", name_, "type", "bridge"});
  must_run({"ip", "addr", "add", address().to_string() + "/24", "dev", name_});
  must_run({"ip", "link", "set", name_, "up"});
}

lan::~lan() { kvnd::system_actions::run({"ip", "link", "del", name_}); }

// Units with links of their own can share this address because no two of them meet on one segment.
// On a lan the last byte is replaced by host_.
const net::ethernet unit::hardware{0x02, 0x00, 0x5E, 0x10, 0x00, 0x02};

unit::unit(unit_options options)
    : index_(next_index()),
      link_("unit" + std::to_string(index_)),
      segment_(options.segment),
      network_(segment_ ? segment_->index() : index_),
      host_(segment_ ? static_cast<std::uint8_t>(index_ + 1) : 2),
      hardware_(segment_ ? net::ethernet{0x02, 0x00, 0x5E, 0x10, 0x00, host_} : hardware),
      supervised_(options.supervised) {
  require_private_network();
  std::vector<std::string> make = {TARV_SOURCE_DIR "/scripts/make-unit-state",
                                   state_.path().string(),
                                   "ETHERNET-MODE=false",
                                   "IP-ADDRESS=" + address().to_string(),
                                   "SUBNET-MASK=255.255.255.0",
                                   "DEFAULT-GATEWAY=" + peer_address().to_string()};
  make.insert(make.end(), options.defaults.begin(), options.defaults.end());
  ::setenv("TARV_SHORELINE", TARV_SHORELINE_DIR, 1);
  must_run(make);
  // Follows the script because it edits the files made there. The caller's own files come last, so
  // a tarvd.conf given in options.files replaces the trimmed one.
  for (const char* file : {"tarvd.conf", "tarvd-default.conf"}) remove_parameters(state_, file, options.without);
  for (const auto& [name, content] : options.files) state_.write(name, content);

  // Kept in a member because start_again() forks anew long after the options are gone.
  environment_ = options.environment;
  start_sandbox();
  if (options.wait_ready) wait_ready();
}

void unit::start_sandbox() {
  // Both marks may be left from an earlier run. An old sandbox.pid would make connect_link() use a
  // dead process, and an old link-ready would announce a link that does not exist yet.
  std::filesystem::remove(state_.file("sandbox.pid"));
  std::filesystem::remove(state_.file("link-ready"));
  exit_status_.reset();
  sandbox_ = ::fork();
  // The variables are set in the child, so the test's own environment stays as it was. execl
  // returns only on failure; _exit(127) then ends the child without running the test's exit
  // handlers.
  if (sandbox_ == 0) {
    ::setenv("TARVD_CONFIG_PATH", state_.file("tarvd.conf").c_str(), 1);
    ::setenv("TARV_STUB_LOG", state_.file("tools.log").c_str(), 1);
    // putenv keeps the pointer it is given, hence the copy; exec discards it with the rest of the
    // memory.
    for (const std::string& assignment : environment_) ::putenv(::strdup(assignment.c_str()));
    const std::string address = this->address().to_string() + "/24";
    if (supervised_) {
      ::execl(TARV_SOURCE_DIR "/scripts/unit-sandbox", "unit-sandbox", state_.path().c_str(), address.c_str(),
              TARV_SOURCE_DIR "/scripts/supervise", "1", TARVD_PATH, static_cast<char*>(nullptr));
    } else {
      ::execl(TARV_SOURCE_DIR "/scripts/unit-sandbox", "unit-sandbox", state_.path().c_str(), address.c_str(),
              TARVD_PATH, static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  connect_link();
}

void unit::kill() {
  if (exit_status_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Reaping records exit_status_, without which start_again() refuses. The wait for the link's
  // name afterwards matters as much: start_again() creates an interface of the same name, which
  // fails while the old one exists.
  wait_exit(std::chrono::seconds(10));
  // The sandbox's end of the link went with its namespace; the test's end
  // goes with it, but not always at once.
  eventually([&] { return ::if_nametoindex(link_.c_str()) == 0; });
}

void unit::start_again(bool wait) {
  // A daemon that ended by itself also needs a wait_exit() first, since nothing else records its
  // end.
  if (!exit_status_) throw std::runtime_error("the unit still runs");
  start_sandbox();
  if (wait) wait_ready();
}

void unit::wait_ready() {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  for (;;) {
    try {
      // Any reply will do, so the result is dropped. The 200 ms timeout also paces the loop.
      call(code::version, {}, 200ms);
      return;
    } catch (const kvnd::multicommand::timeout&) {
    }
    // Reports a daemon that died at once instead of polling on to the 15 s deadline.
    if (wait_exit(0ms)) throw std::runtime_error("tarvd ended while starting");
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("tarvd did not answer");
  }
}

void unit::connect_link() {
  const std::string pid_file = state_.file("sandbox.pid");
  // The newline shows that the number is complete; without this check "12" could be taken from a
  // half-written "1234".
  if (!eventually([&] { return read_file(pid_file).ends_with('\n'); }, 10s)) {
    throw std::runtime_error("sandbox did not start");
  }
  std::string sandbox = read_file(pid_file);
  // The text goes to ip as the netns argument below, where a newline would not belong to the
  // number.
  sandbox.erase(sandbox.find_last_not_of("\n") + 1);
  pid_ = std::stoi(sandbox);
  const std::string mac = net::to_string(hardware_);
  must_run({"ip", "link", "add", link_, "type", "veth", "peer", "name", "eth0", "address", mac, "netns", sandbox});
  // As a port of the bridge the link needs no address, since the bridge holds the .1; a link of
  // its own carries the .1 itself.
  if (segment_) {
    must_run({"ip", "link", "set", link_, "master", segment_->name()});
  } else {
    must_run({"ip", "addr", "add", peer_address().to_string() + "/24", "dev", link_});
  }
  must_run({"ip", "link", "set", link_, "up"});
  // Written last, so the mark never appears before the link is up.
  state_.write("link-ready", "");
}

unit::~unit() {
  if (supervised_ && !exit_status_ && pid_ > 0) {
    // The supervisor ends its daemon on TERM.
    ::kill(pid_, SIGTERM);
    // If this succeeds, exit_status_ is set and the kill below is skipped; a supervisor still
    // running after 5 s gets SIGKILL.
    wait_exit(std::chrono::seconds(5));
  }
  // The check on sandbox_ matters: kill(-1, ...) would signal every process the test may signal.
  if (!exit_status_ && sandbox_ > 0) {
    // Its first process gone, the sandbox's other processes go too; with
    // the waiting process gone, its first process goes.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    ::kill(sandbox_, SIGKILL);
    ::waitpid(sandbox_, nullptr, 0);
  }
  kvnd::system_actions::run({"ip", "link", "del", link_});
}

bytes unit::call(std::uint8_t code, const bytes& payload, std::chrono::milliseconds wait) {
  kvnd::multicommand::transaction t(address(), 1, wait, code);
  t.payload().write_bytes(payload.data(), payload.size());
  t.send();
  // A reply without a result and one with an empty result look the same to the caller.
  if (!t.has_result()) return {};
  const auto rest = t.result().rest();
  return bytes(rest.begin(), rest.end());
}

// Builds the frame by hand: seven bytes of header, then the payload, so 3 bytes of payload make a
// datagram of 10 and at most 1461 fit.
bytes unit::call_wide(std::uint16_t code, const bytes& payload) {
  std::uint8_t frame[1468];
  io::packet::output_stream out(frame, sizeof frame);
  out.write<std::uint8_t>(1);
  out.write<std::uint8_t>(0x43);
  out.write<std::uint8_t>(1);
  out.write<std::uint16_t>(code);
  out.write<std::uint16_t>(static_cast<std::uint16_t>(payload.size()));
  out.write_bytes(payload.data(), payload.size());
  net::udp_socket socket;
  socket.open();
  socket.send_to(out.data(), {address(), kvnd::multicommand::command_port});
  // The same exception type as from call(), so tests can handle both alike.
  if (!socket.wait_readable(3000)) throw kvnd::multicommand::timeout();
  std::uint8_t reply[1468];
  net::endpoint from;
  io::packet::input_stream in(reply, socket.receive_from(reply, from));
  in.expect<unsigned char>(1);
  in.expect<unsigned char>(0x44);
  in.expect<unsigned char>(1);
  if (in.read<std::uint16_t>() != code) throw std::runtime_error("reply for another code");
  const auto result = in.sub_stream(in.read<std::uint16_t>()).rest();
  return bytes(result.begin(), result.end());
}

// Reads pages of 12 until one comes back short. 30 events take three requests (12, 12, 6); 24 also
// take three, the last returning none.
std::vector<std::string> unit::event_texts() {
  std::vector<std::string> texts;
  for (std::int32_t start = 0;; start += 12) {
    std::uint8_t request[8];
    io::packet::output_stream out(request, sizeof request);
    out.write<std::int32_t>(start);
    out.write<std::int32_t>(12);
    const bytes result = call(code::read_events, bytes(request, request + sizeof request));
    io::packet::input_stream in(result.data(), result.size());
    if (in.read<std::uint8_t>() != 0) throw std::runtime_error("read events refused");
    const auto count = in.read<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) {
      in.skip(6);
      texts.push_back(in.read_text());
    }
    if (count < 12) return texts;
  }
}

// Take `before` from count_calls("killntp.sh") ahead of whatever triggers the restart.
// wait_ready() alone would not do, as the daemon about to restart may still answer.
void unit::wait_restarted(std::size_t before) {
  if (!eventually([&] { return count_calls("killntp.sh") > before; }, 15s)) {
    throw std::runtime_error("tarvd did not restart");
  }
  wait_ready();
}

pid_t unit::supervised_daemon() const {
  const std::string self = std::to_string(pid_);
  std::istringstream children(read_file("/proc/" + self + "/task/" + self + "/children"));
  for (pid_t child = 0; children >> child;) {
    // A child may end between the list and its name: then it is not one.
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string name;
    // The name is checked because a freshly forked child carries its parent's name until it execs.
    if (comm >> name && name == "tarvd") return child;
  }
  return 0;
}

void unit::restart_daemon(int signal) {
  pid_t old = 0;
  if (!eventually([&] { return (old = supervised_daemon()) != 0; })) throw std::runtime_error("no tarvd to restart");
  if (::kill(old, signal) != 0) throw std::runtime_error("cannot signal tarvd");
  if (!eventually(
          [&] {
            // 0 is the gap between two runs and the old number a daemon still ending, so a
            // sequence such as 40, 0, 52 succeeds only at 52.
            const pid_t now = supervised_daemon();
            return now != 0 && now != old;
          },
          10s)) {
    throw std::runtime_error("tarvd was not started again");
  }
  wait_ready();
}

std::vector<std::string> unit::tool_calls() const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(state_.file("tools.log")));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t unit::count_calls(const std::string& tool) const {
  std::size_t count = 0;
  for (const std::string& line : tool_calls()) {
    // The space keeps "ip" from counting "iptables -L", while a bare "ip" without arguments still
    // counts.
    if (line == tool || line.starts_with(tool + " ")) ++count;
  }
  return count;
}

std::optional<int> unit::wait_exit(std::chrono::milliseconds deadline) {
  // A child can be reaped once only, so later calls get the stored status.
  if (exit_status_) return exit_status_;
  int status = 0;
  // The sandbox's waiting process ends with the daemon, with its status.
  const bool ended = eventually([&] { return ::waitpid(sandbox_, &status, WNOHANG) == sandbox_; }, deadline);
  if (!ended) return std::nullopt;
  // -1 stands for an end by signal, which has no exit code.
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_status_;
}

}  // namespace tarv::testing
