// The host seams of a fuzzed unit (unit_host.h): the members of
// kvnd::system_actions, kvnd::hardware_address_of, posix::serial_port and
// the SNMP library's loader, linked into the program in place of the real
// ones, and the C library's sleeps and flushes.

#include "fuzz/support/unit_host.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "common/posix/error.h"
#include "common/posix/serial_port.h"
#include "daemon/core/system_actions.h"
#include "daemon/system/hardware_address.h"

namespace fuzz::unit_host {

namespace {

constexpr std::size_t calls_kept = 1000;

// The mutex covers both the call log and eth0, since a recorded ifconfig changes the two together.
struct recorder {
  std::mutex mutex;
  std::vector<std::string> calls;
  net::ipv4 eth0;
};

recorder& current() {
  static recorder r;
  return r;
}

// "ifconfig eth0 ADDRESS netmask MASK" readdresses the interface.
void readdress(const std::vector<std::string>& argv) {
  // Takes no lock itself: record() calls it with the mutex held, and a std::mutex cannot be locked
  // twice by one thread.
  if (argv.size() < 3 || argv[0] != "ifconfig" || argv[1] != "eth0") return;
  // Text that does not parse as an address leaves eth0 as it was.
  if (const auto address = net::ipv4::parse(argv[2])) current().eth0 = *address;
}

void record(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + arg;
  auto& r = current();
  const std::lock_guard lock(r.mutex);
  // Dropping the oldest line before adding the new one keeps the log at 1000 lines at most.
  if (r.calls.size() == calls_kept) r.calls.erase(r.calls.begin());
  r.calls.push_back(std::move(line));
  readdress(argv);
}

}  // namespace

void set_interface_address(net::ipv4 address) {
  const std::lock_guard lock(current().mutex);
  current().eth0 = address;
}

// memory_net asks this for multicast memberships, so a recorded ifconfig decides at once which
// addresses they can be taken on.
bool has_address(net::ipv4 address) {
  const std::lock_guard lock(current().mutex);
  return address.is_any() || address == net::ipv4::loopback() || address == current().eth0;
}

const std::vector<std::string>& tool_calls() { return current().calls; }

void forget_tool_calls() {
  const std::lock_guard lock(current().mutex);
  current().calls.clear();
}

}  // namespace fuzz::unit_host

namespace kvnd::system_actions {

int run(const std::vector<std::string>& argv) {
  // Without a tool name there is nothing to record, and the call fails.
  if (argv.empty()) return -1;
  fuzz::unit_host::record(argv);
  return 0;
}

int run_with_input(const std::vector<std::string>& argv, const std::string& input) {
  // Input of 4096 bytes still passes, 4097 fails and leaves no record; the input's content is
  // dropped either way.
  if (input.size() > 4096) return -1;
  return run(argv);
}

// As the real one: a password chpasswd would misread is not passed on. The
// password itself is not recorded.
int change_password(const std::string& account, const std::string& password) {
  // The length 2 puts the NUL into the searched set; without it the string would end after the
  // newline.
  if (password.find_first_of(std::string("\n\0", 2)) != std::string::npos) return -1;
  return run({"chpasswd", account});
}

bool start(const std::vector<std::string>& argv) { return run(argv) == 0; }

int stop_processes(const std::string& name) {
  fuzz::unit_host::record({"stop", name});
  return 0;
}

void exit_process(int status) {
  // Output is flushed first, as exit() would do; the throw then unwinds to the fuzz program, which
  // takes the unit as ended.
  std::fflush(nullptr);
  throw fuzz::unit_host::process_ended{status};
}

}  // namespace kvnd::system_actions

namespace kvnd {

net::ethernet hardware_address_of(const std::string& interface) {
  if (interface != "eth0") throw posix::error(ENODEV);
  return {0x02, 0x00, 0x5E, 0x10, 0x00, 0x02};
}

}  // namespace kvnd

namespace kvnd::acu::snmp {

// An incomplete type is enough, because net_snmp() throws and never forms a reference to one.
struct net_snmp_library;

const net_snmp_library& net_snmp() { throw std::runtime_error("net-snmp is not loaded in the fuzz program"); }

}  // namespace kvnd::acu::snmp

namespace posix {

// The source is left at -1, so that one object at a time holds the descriptor.
serial_port::serial_port(serial_port&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

serial_port& serial_port::operator=(serial_port&& other) noexcept {
  fd_ = other.fd_;
  other.fd_ = -1;
  return *this;
}

// Nothing to close: open() always throws, so no descriptor is ever obtained here.
serial_port::~serial_port() = default;

void serial_port::open(const serial_settings& settings) { throw error(ENOENT, settings.device); }

void serial_port::close() noexcept { fd_ = -1; }

// Reports its failure by throwing, while the discard, read and write below return -1 with errno
// set.
short serial_port::wait(short, int) const { throw error(EBADF); }

int serial_port::discard_input() const {
  errno = EBADF;
  return -1;
}

ssize_t serial_port::read_some(void*, std::size_t) const {
  errno = EBADF;
  return -1;
}

ssize_t serial_port::write_some(const void*, std::size_t) const {
  errno = EBADF;
  return -1;
}

}  // namespace posix

extern "C" {

// C linkage lets this definition stand in for the C library's; the remaining time is zeroed, as
// after a sleep that ran its full length.
int nanosleep(const timespec*, timespec* remaining) {
  if (remaining != nullptr) *remaining = {};
  return 0;
}

// The comma expression sets errno and yields -1 for a negative descriptor; any other number
// succeeds without being checked.
int fsync(int fd) { return fd < 0 ? (errno = EBADF, -1) : 0; }
int fdatasync(int fd) { return fd < 0 ? (errno = EBADF, -1) : 0; }
void sync() {}
}
