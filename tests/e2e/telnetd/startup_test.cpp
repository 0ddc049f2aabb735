// telnetd's command line and start-up: the usage text, every start-up
// failure with its message and status, and where the server listens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/telnetd/harness.h"
#include "tests/support/private_network.h"
#include "tests/support/run_program.h"

namespace {

using namespace tarv::testing;
using testing::HasSubstr;

const std::string usage =
    "Usage: telnetd [-p port] [-i interface] [-l loginprogram] [-d]\n"
    "\n"
    "   -p port          specify the tcp port to connect to\n"
    "   -i interface     specify the network interface to listen on\n"
    "                    (default: all interfaces)\n"
    "   -l loginprogram  program started by the server\n"
    "   -d               daemonize\n"
    "\n";

const std::string port = std::to_string(telnetd_port);

class telnetd_startup : public testing::Test {
 protected:
  scratch_dir dir;
  const std::string cat = "/bin/cat";
};

TEST_F(telnetd_startup, help_and_unknown_options_print_the_usage_and_fail) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h"},          {"-x"},        {"-l", cat, "-p", port, "-q"}, {"-p"}, {"-p", "http"}, {"-p", "0"},
      {"-p", "65536"}, {"-p", "23x"},
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(options.back());
    telnetd_server telnetd(dir, options);
    EXPECT_EQ(telnetd.exit_status(), 1);
    EXPECT_EQ(telnetd.out(), usage);
  }
}

TEST_F(telnetd_startup, login_program_must_be_an_executable_file) {
  const std::string plain = dir.write("plain", "#!/bin/sh\n");
  for (const std::string& program : {dir.file("absent"), plain, dir.path().string()}) {
    SCOPED_TRACE(program);
    telnetd_server telnetd(dir, {"-p", port, "-l", program});
    EXPECT_EQ(telnetd.exit_status(), 1);
    EXPECT_EQ(telnetd.err(), "\"" + program + "\" is no valid executable!\n");
    EXPECT_EQ(telnetd.out(), "");
  }
}

// Without -l the server never falls back to a shell: a /bin/login that
// cannot run (here a plain file mounted over it, in a mount namespace of
// the test's own) stops it.
TEST_F(telnetd_startup, default_login_program_that_cannot_run_stops_the_server) {
  const std::string plain = dir.write("plain", "not a program\n");
  process telnetd(dir,
                  {"unshare", "--mount", "--", "sh", "-c", "mount --bind \"$1\" /bin/login && exec \"$0\" -p " + port,
                   TELNETD_PROGRAM, plain},
                  telnetd_environment(dir));
  EXPECT_EQ(telnetd.exit_status(), 1);
  EXPECT_EQ(telnetd.err(), "\"/bin/login\" is no valid executable!\n");
}

TEST_F(telnetd_startup, interface_without_an_address_stops_the_server) {
  require_private_network();
  ASSERT_EQ(std::system("ip link show t0 >/dev/null 2>&1 || ip link add t0 type veth peer name t1"), 0);
  // The hint, then the call and the system's text, as perror() has it.
  const std::pair<const char*, const char*> cases[] = {
      {"t0", "Cannot assign requested address"},
      {"nosuch0", "No such device"},
      {"an-interface-name-too-long", "No such device"},
  };
  for (const auto& [interface, reason] : cases) {
    SCOPED_TRACE(interface);
    telnetd_server telnetd(dir, {"-p", port, "-l", cat, "-i", interface});
    EXPECT_EQ(telnetd.exit_status(), 1);
    EXPECT_THAT(telnetd.out(), testing::EndsWith("Please check the NIC you specified with -i option\n"));
    EXPECT_EQ(telnetd.err(), std::string("ioctl SIOCGFADDR: ") + reason + "\n");
  }
}

TEST_F(telnetd_startup, port_in_use_stops_the_server) {
  net::tcp_socket holder;
  holder.open();
  holder.set_reuse_address(true);  // past connections may linger on the port
  holder.bind({net::ipv4::any(), telnetd_port});
  holder.listen(1);
  telnetd_server telnetd(dir, {"-p", port, "-l", cat});
  EXPECT_EQ(telnetd.exit_status(), 1);
  EXPECT_EQ(telnetd.err(), "bind: Address already in use\n");
}

// Clients that connect at once wait in the listening queue: its backlog is
// the system's usual one, not 1 (as ss reports it for a listening socket).
TEST_F(telnetd_startup, listens_with_the_usual_backlog) {
  telnetd_server telnetd(dir, {"-p", port, "-l", cat});
  telnet_client client;
  const auto listening = run_program({"ss", "-Hltn", "sport = :" + port});
  std::istringstream columns(listening.output);
  std::string state, queued, backlog;
  columns >> state >> queued >> backlog;
  EXPECT_EQ(state, "LISTEN") << listening.output;
  EXPECT_GE(std::stoi(backlog), 128) << listening.output;
}

TEST_F(telnetd_startup, listens_on_every_interface_by_default) {
  telnetd_server telnetd(dir, {"-p", port, "-l", cat});
  telnet_client local;
  telnet_client on_v1({net::ipv4(10, 77, 0, 2), telnetd_port});
  EXPECT_EQ(telnetd.out(), "telnetd: starting\n  port: " + port + "; interface: any; login program: /bin/cat\n");
}

TEST_F(telnetd_startup, listens_only_on_the_named_interface) {
  telnetd_server telnetd(dir, {"-i", "v1", "-p", port, "-l", cat});
  telnet_client on_v1({net::ipv4(10, 77, 0, 2), telnetd_port});
  EXPECT_TRUE(on_v1.wait_for(hex("FF FD 01")));
  net::tcp_socket local;
  local.open();
  EXPECT_THROW(local.connect({net::ipv4::loopback(), telnetd_port}), posix::error);
  EXPECT_EQ(telnetd.out(), "telnetd: starting\n  port: " + port + "; interface: v1; login program: /bin/cat\n");
}

// -d: the starting process ends at once and the server goes on detached, in
// "/". The server is found through its session: the login program's parent.
TEST_F(telnetd_startup, daemon_mode_detaches_into_the_root_directory) {
  // Orphans come to this process, so the detached server can be reaped here.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string login = write_script(dir, "where", "echo \"cwd: $(pwd) server: $PPID.\"\nexec cat\n");
  telnetd_server starter(dir, {"-d", "-p", port, "-l", login});
  EXPECT_EQ(starter.exit_status(), 0);

  telnet_client client;
  ASSERT_TRUE(client.wait_for(".\r\n"));
  const std::string said(client.received().begin(), client.received().end());
  ASSERT_THAT(said, HasSubstr("cwd: / server: "));
  const pid_t server = std::stoi(said.substr(said.find("server: ") + 8));
  EXPECT_NE(server, starter.pid());
  ASSERT_EQ(::kill(server, SIGTERM), 0);
  EXPECT_EQ(::waitpid(server, nullptr, 0), server);
}

}  // namespace
