#include "daemon/acu/acu_manager.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "common/mcmd/catalogue.h"
#include "common/param/parameter_set.h"

namespace kvnd {

namespace {

std::runtime_error invalid_type() { return std::runtime_error("Invalid ACU type!"); }

std::string lower_case(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char may hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

acu_manager::acu_manager(std::span<const acu::driver_entry> drivers)
    : drivers_(drivers),
      handlers_(*this, {{multicommand::code::set_acu_configuration, &acu_manager::on_set_config},
                        {multicommand::code::read_acu_configuration, &acu_manager::on_get_config}}) {}

acu_manager::~acu_manager() = default;

acu::device& acu_manager::require_device() const {
  if (!device_) throw invalid_type();
  return *device_;
}

void acu_manager::apply(const std::string& type, const std::string& config, std::uint32_t freq_band,
                        std::uint32_t backup_beam) {
  if (type.empty()) throw invalid_type();
  if (type == type_) {
    // With the same type and configuration the device is left running undisturbed, and only the
    // two numbers below are stored.
    if (config != config_) {
      // A running manager whose device did not come up starts it with the
      // new configuration: configuring alone restarts only a started device.
      const bool revive = beyond_starting() && !ready_;
      // Cleared only after revive has read it.
      ready_ = false;
      if (device_) {
        config_ = config;
        device_->configure(config);
        if (revive) device_->start();
        ready_ = true;
      }
    }
  } else {
    replace_device(type, config);
  }
  // Reached only if nothing above threw, so a failed change keeps the former band and beam.
  freq_band_ = freq_band;
  backup_beam_ = backup_beam;
}

void acu_manager::replace_device(const std::string& type, const std::string& config) {
  ready_ = false;
  if (device_) {
    // The old device is stopped and destroyed before the new one is made, so the two never exist
    // together. A type without a driver leaves the manager with no device.
    if (beyond_starting()) device_->stop();
    device_.reset();
  }
  const std::string keyword = lower_case(type);
  // Driver keywords must be lower case to be found. type_ keeps the spelling given, and apply
  // compares it exactly, so going from "abc" to "ABC" makes a new device.
  const auto found =
      std::find_if(drivers_.begin(), drivers_.end(), [&](const acu::driver_entry& d) { return d.keyword == keyword; });
  if (found == drivers_.end()) throw invalid_type();
  device_ = found->make();
  // Stored before configure, so saving and the get command report the requested values even if the
  // device rejects them.
  type_ = type;
  config_ = config;
  device_->configure(config);
  // Earlier than this the device is only configured; on_start starts it and sets ready_.
  if (beyond_starting()) {
    device_->start();
    ready_ = true;
  }
}

acu_manager::settings acu_manager::read_settings(const parameter_set& params) {
  return {params.get_text("ACU-TYPE"), params.get_text("ACU-CONFIG"),
          static_cast<std::uint32_t>(params.get_int("ACU-FREQBANDS")),
          static_cast<std::uint32_t>(params.get_int("ACU-BACKUPBEAM"))};
}

void acu_manager::on_load(const config_arg& arg) {
  // Outside the try block: an exception from reading the parameters reaches the caller, while one
  // from applying them does not.
  const settings s = read_settings(arg.params);
  try {
    apply(s.type, s.config, s.freq_band, s.backup_beam);
  } catch (const std::exception&) {
    // The ACU is then simply not available; the set command reports why.
  }
}

void acu_manager::on_start() {
  if (!device_) return;
  try {
    device_->start();
    ready_ = true;
  } catch (const std::exception&) {
    // Not ready: the handoff engine leaves the ACU alone until it works.
  }
}

void acu_manager::on_stop() {
  // Cleared before stop, so the device no longer counts as ready while it shuts down.
  ready_ = false;
  if (device_) device_->stop();
}

void acu_manager::on_save(parameter_set& into) {
  // The names must match those in read_settings, or the next load misses the saved values.
  into.put_text("ACU-TYPE", type_);
  into.put_text("ACU-CONFIG", config_);
  into.put_int("ACU-FREQBANDS", static_cast<int>(freq_band_));
  into.put_int("ACU-BACKUPBEAM", static_cast<int>(backup_beam_));
}

void acu_manager::on_set_config(multicommand::request& rq, multicommand::response& rs) {
  // The payload holds type, configuration, band and beam in this order, and on_get_config writes
  // them back in the same order.
  const std::string type = rq.payload.read_text();
  const std::string config = rq.payload.read_text();
  const auto freq_band = rq.payload.read<std::uint32_t>();
  const auto backup_beam = rq.payload.read<std::uint32_t>();
  std::string outcome;
  try {
    apply(type, config, freq_band, backup_beam);
  } catch (const std::exception& failure) {
    outcome = failure.what();
  }
  // An empty text reports success, otherwise it is the failure's message; the exception does not
  // leave the handler.
  rs.out.write_text(outcome);
}

void acu_manager::on_get_config(multicommand::request&, multicommand::response& rs) {
  rs.out.write_text(type_);
  rs.out.write_text(config_);
  rs.out.write<std::uint32_t>(freq_band_);
  rs.out.write<std::uint32_t>(backup_beam_);
}

}  // namespace kvnd
