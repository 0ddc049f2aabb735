#include "daemon/acu/channels/line_device.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "daemon/acu/channels/line_config.h"
#include "daemon/acu/channels/peer_config.h"
#include "daemon/acu/channels/serial_channel.h"
#include "daemon/acu/channels/serial_config.h"
#include "daemon/acu/channels/socket_channel.h"

namespace kvnd::acu {

namespace {

struct channel_name {
  std::string_view name;
  line_device::channel_kind kind;
};

constexpr std::array<channel_name, 2> channel_names{{{"serial", line_device::serial}, {"tcp", line_device::tcp}}};

constexpr std::size_t reply_size = 256;

}  // namespace

line_device::~line_device() = default;

void line_device::configure(const std::string& config) {
  const line_config parts = split_line_config(config);
  const auto found = std::find_if(channel_names.begin(), channel_names.end(),
                                  [&](const channel_name& c) { return c.name == parts.channel_type; });
  if (found == channel_names.end()) throw std::runtime_error("Invalid communications type specified!");
  const bool was_started = started_;
  if (was_started) stop();
  channel_type_ = found->kind;
  channel_config_ = parts.channel_config;
  set_options(parts.options);
  if (was_started) start();
}

void line_device::address(std::string& out) const {
  if (channel_type_ == tcp) {
    out = channel_config_;
    return;
  }
  try {
    out = posix::to_text(parse_serial_config(channel_config_).line);
  } catch (const std::exception&) {
    out = channel_config_;  // refused at start; shown as written
  }
}

void line_device::start() {
  if (channel_) stop();
  started_ = true;
  if (channel_type_ == tcp) {
    auto opened = std::make_unique<socket_channel>(*this, parse_peer_config(channel_config_), persistent_);
    if (persistent_) opened->open_session();
    channel_ = std::move(opened);
  } else {
    auto opened = std::make_unique<serial_channel>(*this, parse_serial_config(channel_config_));
    opened->open_at_start();
    channel_ = std::move(opened);
  }
  after_start();
}

void line_device::stop() {
  started_ = false;
  before_stop();
  channel_.reset();
}

void line_device::set_options(const std::string& options) {
  if (!options.empty()) throw std::runtime_error("unexpected options in configuration string");
}

std::string line_device::transact(std::string_view command, char terminator) {
  if (!channel_) return {};
  channel_->write(command);
  std::string reply = channel_->read_until(reply_size, terminator);
  reply.resize(std::min(reply.size(), reply.find('\0')));
  return reply;
}

void line_device::lock() {
  if (channel_) channel_->lock();
}

void line_device::unlock() {
  if (channel_) channel_->unlock();
}

void line_device::unlock_after_failure() noexcept {
  try {
    unlock();
  } catch (...) {
    // The caller hears of the failure that ended the exchange.
  }
}

}  // namespace kvnd::acu
