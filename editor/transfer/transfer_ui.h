#pragma once
// What the transfer operations need from the program that runs them: the
// progress window, the message boxes that ask the operator, and the
// Properties dialog. The editor's windows and the command line each
// implement them; nothing here knows how they are shown.

#include <cstdint>
#include <string>
#include <string_view>

namespace editor {

class tarv_document;

// The progress window: an operation label above a progress bar.
class progress_view {
 public:
  virtual ~progress_view() = default;
  // The operation has come to where its window shows: uploads at once,
  // before the version query; the configuration download once its
  // questions are answered. Labels and the bar show it too.
  virtual void appear() {}
  virtual void set_label(const std::string& text) = 0;
  virtual void set_range(std::uint64_t total) = 0;
  virtual void set_position(std::uint64_t done) = 0;
};

// What a message box is about, so that a front without windows can decide
// without reading texts.
enum class prompt {
  save_changes,        // Yes/No/Cancel before a download replaces the document
  downrev_download,    // Yes/No: read a unit too old to take the configuration back
  downrev_upload,      // OK: the unit is too old for an upload
  clear_event_log,     // Yes/No
  clear_tracking_log,  // Yes/No
};

enum class message_icon { error, warning, question };
enum class message_buttons { ok, yes_no, yes_no_cancel };
enum class answer { ok, yes, no, cancel };

struct message {
  prompt about;
  std::string_view text;
  std::string_view title;
  message_icon icon;
  message_buttons buttons;
};

class questions {
 public:
  virtual ~questions() = default;
  virtual answer ask(const message& box) = 0;
  // The document is saved as the Save command does; false when that did not
  // complete (the user cancelled its file dialog, or it failed and said so).
  virtual bool save(tarv_document& document) = 0;
};

// The Properties dialog: lets the operator set the unit's address (and the
// other communication settings) in the document's properties.
class properties_dialog {
 public:
  virtual ~properties_dialog() = default;
  virtual void edit(tarv_document& document) = 0;
};

// A log download's dialog: the running count of records, and whether the
// operator has cancelled.
class log_download_view {
 public:
  virtual ~log_download_view() = default;
  virtual void items_downloaded(std::uint32_t count) = 0;
  // Over the file transfer: bytes of the log file received so far.
  virtual void bytes_received(std::uint64_t done, std::uint64_t total) = 0;
  virtual bool cancelled() = 0;
};

// Nothing shown: for callers that do not watch.
class no_progress final : public progress_view {
 public:
  void set_label(const std::string&) override {}
  void set_range(std::uint64_t) override {}
  void set_position(std::uint64_t) override {}
};

}  // namespace editor
