#pragma once
// The dialogs of the configuration and operations menus. Each holds the
// values it shows; the action that runs it reads them from the daemon first
// and writes them back after "&OK".

#include <cstdint>
#include <sstream>
#include <string>

#include "console/standard_dialog.h"
#include "console/value_text.h"

namespace kvnd {

// One labelled value: a check box for bool, otherwise an edit field of
// width W whose text is parsed on "&OK".
template <class T, unsigned W>
class edit_value_dialog : public standard_dialog {
 public:
  edit_value_dialog(const std::string& caption, const std::string& label, T value)
      : standard_dialog(caption, std::max(chui::caption_width(label) + static_cast<int>(W) + 5, 30), 6), value_(value) {
    add_label(label, 1, 1);
    field_ = &add_edit(chui::caption_width(label) + 2, 1, static_cast<int>(W));
    field_->set_value(to_text(value));
  }
  T value() const { return value_; }

 protected:
  bool validate(bool ok) override {
    if (ok) value_ = parse_value<T>(field_->text());
    return true;
  }

 private:
  T value_;
  chui::edit* field_ = nullptr;
};

// For bool the label belongs to the check box itself, so no separate label or parsing is needed,
// and W only adds to the dialog's width.
template <unsigned W>
class edit_value_dialog<bool, W> : public standard_dialog {
 public:
  edit_value_dialog(const std::string& caption, const std::string& label, bool value)
      : standard_dialog(caption, std::max(chui::caption_width(label) + static_cast<int>(W) + 6, 30), 6) {
    box_ = &add_checkbox(label, 2, 1);
    box_->set_checked(value);
  }
  // Reads the box as it stands now, so unlike the edit version it also reflects a change that was
  // cancelled.
  bool value() const { return box_->checked(); }

 private:
  chui::checkbox* box_ = nullptr;
};

class password_dialog : public standard_dialog {
 public:
  password_dialog();
  // The first field alone is enough: validate() accepts OK only when both fields are equal.
  std::string password() const { return first_->text(); }

 protected:
  bool validate(bool ok) override;

 private:
  chui::edit* first_;
  chui::edit* second_;
};

class general_dialog : public standard_dialog {
 public:
  general_dialog(bool manual, const std::string& server_one, const std::string& server_two);
  // False also when no button is set, since checked_index() is then not 0.
  bool manual() const { return checked_index(mode_) == 0; }
  std::string date() const { return date_->text(); }
  std::string time() const { return time_->text(); }
  // With the blanks removed.
  std::string server_one() const;
  std::string server_two() const;

 protected:
  bool validate(bool ok) override;
  bool on_command(chui::msg_command& command) override;

 private:
  radio_group mode_;
  chui::edit* date_;
  chui::edit* time_;
  chui::edit* one_;
  chui::edit* two_;
};

// The values of the ACU command. band is 0 to 3 for C, X, Ku and Ka; other values are carried
// through unchanged. backup_beam counts as on for any value but 0, and is sent back as 0 or 1.
struct acu_settings {
  std::string type;
  std::string config;
  std::uint32_t band = 0;
  std::uint32_t backup_beam = 0;
};

// Sends the settings itself on "&OK"; the daemon's complaint keeps it open.
class acu_config_dialog : public standard_dialog {
 public:
  explicit acu_config_dialog(const acu_settings& current);

 protected:
  bool validate(bool ok) override;
  bool on_command(chui::msg_command& command) override;

 private:
  // The settings as first shown. They are not updated from the controls; validate() needs only the
  // band, for when no button is chosen.
  acu_settings settings_;
  chui::edit* type_;
  chui::edit* config_;
  radio_group band_;
  chui::checkbox* backup_;
};

class modem_config_dialog : public standard_dialog {
 public:
  modem_config_dialog(ip_address address, std::uint8_t model);
  ip_address address() const { return address_; }
  std::uint8_t model() const { return model_; }

 protected:
  bool validate(bool ok) override;
  bool on_command(chui::msg_command& command) override;

 private:
  ip_address address_;
  // Keeps the given model number when it matches none of the three buttons and none is chosen.
  std::uint8_t model_;
  radio_group models_;
  chui::edit* field_;
};

struct network_settings {
  ip_address address, mask, gateway;
};

class network_dialog : public standard_dialog {
 public:
  explicit network_dialog(const network_settings& current);
  // A reference into the dialog, so it must be copied if it is needed after the dialog is gone.
  const network_settings& settings() const { return settings_; }

 protected:
  bool validate(bool ok) override;

 private:
  network_settings settings_;
  chui::edit* address_;
  chui::edit* mask_;
  chui::edit* gateway_;
};

class acu_poll_behavior_dialog : public standard_dialog {
 public:
  acu_poll_behavior_dialog(bool on_acu_failure, bool on_shoreline_hit);
  bool on_acu_failure() const { return acu_->checked(); }
  bool on_shoreline_hit() const { return shore_->checked(); }

 private:
  chui::checkbox* acu_;
  chui::checkbox* shore_;
};

class factory_default_dialog : public standard_dialog {
 public:
  factory_default_dialog();
  bool reset_database() const { return database_->checked(); }

 private:
  chui::checkbox* database_;
};

class reset_dialog : public standard_dialog {
 public:
  reset_dialog();
  // 0 soft, 1 hard.
  std::uint32_t level() const { return static_cast<std::uint32_t>(checked_index(levels_)); }

 protected:
  bool validate(bool ok) override;
  bool on_command(chui::msg_command& command) override;

 private:
  radio_group levels_;
};

class handoff_mode_dialog : public standard_dialog {
 public:
  explicit handoff_mode_dialog(bool automatic);
  bool automatic() const { return box_->checked(); }

 private:
  chui::checkbox* box_;
};

class about_dialog : public standard_dialog {
 public:
  // Text written to it becomes one label of the dialog.
  class label_stream : public std::ostringstream {
   public:
    explicit label_stream(about_dialog& d) : dialog_(d) {}
    // Runs before the ostringstream base is destroyed, so str() still has the text. The dialog
    // must outlive the stream.
    ~label_stream() override { dialog_.add_line(str()); }

   private:
    about_dialog& dialog_;
  };

  about_dialog();

 private:
  void add_line(const std::string& text);
  // Row of the next label. The initializer runs before the constructor's body, which already adds
  // lines through it.
  int row_ = 1;
};

}  // namespace kvnd
