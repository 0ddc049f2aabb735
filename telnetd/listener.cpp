#include "telnetd/listener.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/posix/error.h"
#include "telnetd/startup_error.h"

namespace telnetd {

namespace {

net::ipv4 interface_address(const net::tcp_socket& socket, const std::string& name) {
  ifreq request{};
  const bool fits = name.size() < sizeof request.ifr_name;
  if (fits) name.copy(request.ifr_name, name.size());
  if (!fits || ::ioctl(socket.fd(), SIOCGIFADDR, &request) < 0) {
    const int cause = fits ? errno : ENODEV;
    std::printf("Please check the NIC you specified with -i option\n");
    std::fflush(stdout);
    throw startup_error("ioctl SIOCGFADDR", posix::error(cause));
  }
  sockaddr_in address{};
  std::memcpy(&address, &request.ifr_addr, sizeof address);
  return net::endpoint::from_sockaddr(address).address;
}

}  // namespace

net::tcp_socket open_listener(std::uint16_t port, const std::string& interface) {
  net::tcp_socket listener;
  try {
    listener.open();
    listener.set_reuse_address(true);
  } catch (const posix::error& failure) {
    throw startup_error("socket", failure);
  }
  const net::ipv4 address = interface.empty() ? net::ipv4::any() : interface_address(listener, interface);
  try {
    listener.bind({address, port});
  } catch (const posix::error& failure) {
    throw startup_error("bind", failure);
  }
  try {
    // The system's usual backlog: clients that connect at once wait in the
    // queue instead of having their connections retried a second later.
    listener.listen(SOMAXCONN);
  } catch (const posix::error& failure) {
    throw startup_error("listen", failure);
  }
  return listener;
}

}  // namespace telnetd
