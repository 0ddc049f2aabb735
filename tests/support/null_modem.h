#pragma once
// Two pseudo-terminals joined like a null-modem cable: what is written on
// one end's line comes out of the other's. Each end is a path (a link in a
// scratch directory to its pty) that the unit and the simulated controller
// open as their serial devices. A relay thread copies the bytes; the ptys
// hold their near ends open, so that an end closed and opened again (a
// controller switched off and on) finds the line as it was. pull() takes
// the cable away, and both ends hang up; plug() puts a new one in at the
// same paths.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/pty_pair.h"
#include "tests/support/scratch_dir.h"

namespace tarv::testing {

class null_modem {
 public:
  null_modem() { plug(); }
  null_modem(const null_modem&) = delete;
  null_modem& operator=(const null_modem&) = delete;
  ~null_modem() { pull(); }

  std::string unit_end() const { return dir_.file("unit"); }
  std::string controller_end() const { return dir_.file("controller"); }

  void plug() {
    if (unit_) return;
    unit_ = std::make_unique<pty_pair>();
    controller_ = std::make_unique<pty_pair>();
    relink(unit_end(), unit_->path());
    relink(controller_end(), controller_->path());
    // Not inherited: a simulator started later must not keep it open.
    if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    relay_ = std::thread([this] { relay(); });
  }
  // The ends' links stay, pointing nowhere, until the next plug. They are
  // turned away from the ptys first: a freed pty's number is soon another
  // program's pty, which an end opened again would otherwise reach.
  void pull() {
    if (!unit_) return;
    relink(unit_end(), dir_.file("pulled"));
    relink(controller_end(), dir_.file("pulled"));
    const char stop = 0;
    (void)::write(stop_[1], &stop, 1);
    ::close(stop_[1]);
    relay_.join();
    ::close(stop_[0]);
    unit_.reset();
    controller_.reset();
  }

 private:
  static void relink(const std::string& link, const std::string& target) {
    const std::string fresh = link + ".new";
    std::filesystem::remove(fresh);
    std::filesystem::create_symlink(target, fresh);
    std::filesystem::rename(fresh, link);
  }

  // Bytes that the other end has no room for are lost, as on a wire.
  static bool copy(int from, int to) {
    char chunk[512];
    const ssize_t got = ::read(from, chunk, sizeof chunk);
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    if (got == 0) return false;
    ssize_t rest = got;
    for (const char* at = chunk; rest > 0;) {
      const ssize_t wrote = ::write(to, at, static_cast<std::size_t>(rest));
      if (wrote <= 0) break;
      at += wrote;
      rest -= wrote;
    }
    return true;
  }

  void relay() {
    const int unit = unit_->master(), controller = controller_->master();
    for (;;) {
      pollfd watched[3] = {{unit, POLLIN, 0}, {controller, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(watched, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[2].revents != 0) return;
      if (watched[0].revents != 0 && !copy(unit, controller)) return;
      if (watched[1].revents != 0 && !copy(controller, unit)) return;
    }
  }

  scratch_dir dir_;
  std::unique_ptr<pty_pair> unit_, controller_;
  int stop_[2] = {-1, -1};
  std::thread relay_;
};

}  // namespace tarv::testing
