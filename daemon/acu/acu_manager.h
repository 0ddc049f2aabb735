#pragma once
// The antenna manager: owns the one ACU device, made from ACU-TYPE and
// configured with ACU-CONFIG, starts and stops it with its own lifecycle,
// and keeps the ACU's frequency band and backup beam support for the
// handoff engine. Answers the set (0xE7) and get (0xE8) ACU configuration
// commands. Main thread only.

#include <cstdint>
#include <span>
#include <string>

#include "daemon/acu/device.h"
#include "daemon/acu/drivers.h"
#include "daemon/core/manager.h"
#include "daemon/mcmd/handler_impl.h"

namespace kvnd {

class acu_manager : public manager_impl<acu_manager, parent_manager> {
 public:
  explicit acu_manager(std::span<const acu::driver_entry> drivers = acu::known_drivers());
  ~acu_manager() override;

  // The one place where the settings change. A type that differs (exactly)
  // from the current one replaces the device; the same type with another
  // configuration reconfigures it in place. Fails with "Invalid ACU type!"
  // for an empty or unknown type, or with the device's failure.
  void apply(const std::string& type, const std::string& config, std::uint32_t freq_band, std::uint32_t backup_beam);

  // Null when no valid type was applied.
  acu::device* device() const { return device_.get(); }
  // The device, for calls that must not reach a missing one: fails with
  // "Invalid ACU type!" when there is none.
  acu::device& require_device() const;
  // Configured and started without error: only then is the device polled.
  bool ready() const { return ready_; }
  // 0 C-band, 1 X-band, 2 Ku-band, 3 Ka-band.
  std::uint32_t frequency_band() const { return freq_band_; }
  bool backup_beam_supported() const { return backup_beam_ != 0; }
  const std::string& type() const { return type_; }
  const std::string& config() const { return config_; }

 protected:
  void on_load(const config_arg& arg) override;
  void on_check(const config_arg& arg) const override { read_settings(arg.params); }
  void on_start() override;
  void on_stop() override;
  void on_save(parameter_set& into) override;

 private:
  struct settings {
    std::string type;
    std::string config;
    std::uint32_t freq_band = 0;
    std::uint32_t backup_beam = 0;
  };
  static settings read_settings(const parameter_set& params);
  bool beyond_starting() const { return state() > lifecycle::starting; }
  void replace_device(const std::string& type, const std::string& config);
  void on_set_config(multicommand::request& rq, multicommand::response& rs);
  void on_get_config(multicommand::request& rq, multicommand::response& rs);

  std::span<const acu::driver_entry> drivers_;
  std::string type_;
  std::string config_;
  std::uint32_t freq_band_ = 0;
  std::uint32_t backup_beam_ = 0;
  acu::device_ptr device_;
  bool ready_ = false;
  multicommand::handler_impl<acu_manager> handlers_;
};

}  // namespace kvnd
