#pragma once
// The simulated modem: answers the unit's commands on the command port the
// way the model does, holds the configuration it runs, the transmit switch,
// the registration extras and programming it received, and hands files to
// and takes files from the transfer servers. Everything it received can be
// read back with its own query command. Main thread only.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "daemon/mcmd/handler_impl.h"
#include "tools/sim/modem/behaviour.h"
#include "tools/sim/modem/file_store.h"
#include "tools/sim/modem/modem_model.h"
#include "tools/sim/modem/modem_settings.h"
#include "tools/sim/modem/status_bytes.h"

namespace modem_sim {

class modem {
 public:
  modem(model kind, const file_store& files, behaviour& how, std::uint32_t area);

  model kind() const { return kind_; }
  behaviour& how() { return how_; }

  // The file a get asks for; fails with "unexpected: no content available".
  bytes file_for(const std::string& name) const;
  // Whether a put of that name can be stored; fails with "No storage".
  void check_acceptable(const std::string& name) const;
  // A put completed: "config-both" is applied and becomes the active
  // configuration; other files are only stored.
  void received(const std::string& name, const bytes& data);

 private:
  using request = kvnd::multicommand::request;
  using response = kvnd::multicommand::response;

  void current_area(request& rq, response& rs);
  void status(request& rq, response& rs);
  void transmit(request& rq, response& rs);
  void registration_extras(request& rq, response& rs);
  void program(request& rq, response& rs);
  void end_sequence(request& rq, response& rs);
  void query(request& rq, response& rs);
  void set(request& rq, response& rs);

  // Counts the command and shapes its answer; false when none is given.
  bool answering(const request& rq, response& rs);
  void apply_configuration(const std::string& text);
  link_values link() const;
  bool carrier() const;
  std::string value_of(const std::string& key) const;

  model kind_;
  const file_store& files_;
  behaviour& how_;
  std::uint32_t area_;
  std::string active_;  // the configuration text it runs (MDX30, MDX50)
  std::vector<setting> settings_;

  bool transmit_enabled_ = false;
  std::uint16_t hold_seconds_ = 0;
  std::chrono::steady_clock::time_point switched_;

  // Extras by code, each with its code as first byte; a programming sequence
  // takes effect when its end command comes.
  std::map<std::uint8_t, bytes> extras_;
  std::map<std::uint8_t, bytes> pending_extras_;
  mdx80_programming programmed_{};
  mdx80_programming pending_programmed_{};
  bool program_pending_ = false;
  std::map<std::uint16_t, unsigned> counts_;

  kvnd::multicommand::handler_impl<modem> common_;
  kvnd::multicommand::handler_impl<modem> model_commands_;
};

}  // namespace modem_sim
