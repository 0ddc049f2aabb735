// tarvcfg: the operator's command line over the editor's transfer
// operations. See options.cpp for its commands and exit statuses.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/version/program_version.h"
#include "editor/cli/failure.h"
#include "editor/cli/interruption.h"
#include "editor/cli/options.h"
#include "editor/cli/terminal_progress.h"
#include "editor/document/tarv_document.h"
#include "editor/exchange/kml_document.h"
#include "editor/lint/configuration_lint.h"
#include "editor/transfer/communication_settings.h"
#include "editor/transfer/compliance.h"
#include "editor/transfer/configuration_source.h"
#include "editor/transfer/configuration_transfer.h"
#include "editor/transfer/log_download.h"
#include "editor/transfer/package_signing.h"
#include "editor/transfer/transfer_file.h"
#include "editor/transfer/unit_commands.h"
#include "ferrycast2/cancel_event.h"

namespace tarvcfg {

namespace {

// A failure of the document file itself.
class document_error : public editor::local_file_error {
 public:
  using editor::local_file_error::local_file_error;
};

// The command line has no windows: it answers the operator's questions as
// the command already says, and tells warnings on standard error.
class command_line_questions final : public editor::questions {
 public:
  explicit command_line_questions(terminal_progress& progress) : progress_(progress) {}

  // Takes the place of a message box without waiting for input. The two down-rev cases first end
  // the progress line, since the bar and the text would otherwise share one line on the terminal.
  editor::answer ask(const editor::message& box) override {
    switch (box.about) {
      case editor::prompt::save_changes:
        return editor::answer::no;  // a document just opened has no changes
      case editor::prompt::downrev_download:
        progress_.end_line();
        std::cerr << "tarvcfg: warning: " << box.text << '\n';
        return editor::answer::yes;
      case editor::prompt::downrev_upload:
        progress_.end_line();
        std::cerr << "tarvcfg: " << box.text << '\n';
        return editor::answer::ok;
      case editor::prompt::clear_event_log:
      case editor::prompt::clear_tracking_log:
        return editor::answer::yes;  // the command is the operator's yes
    }
    // Reached by a prompt without a case above; no is the answer that agrees to nothing.
    return editor::answer::no;
  }

  bool save(editor::tarv_document& document) override {
    document.save();
    return true;
  }

 private:
  terminal_progress& progress_;
};

// The Properties dialog of the command line: the address given with
// --address goes into a document that has none.
class command_line_properties final : public editor::properties_dialog {
 public:
  explicit command_line_properties(const options& given) : given_(given) {}
  void edit(editor::tarv_document& document) override {
    // Without --address the document is left as it is, and with_options then throws the usage
    // error for the missing address.
    if (given_.address) document.put_int_property("address", given_.address->value());
  }

 private:
  const options& given_;
};

// Lays the command line over the settings of a document, or over default ones for commands that
// have no document. The argument is a copy, so the overrides do not reach the document.
editor::communication_settings with_options(editor::communication_settings settings, const options& given) {
  if (given.address) settings.address = given.address;
  if (given.wan_rate) settings.rate = *given.wan_rate;
  // Comes after --wan-rate so that --tcp wins when both are given: --wan-rate 512 --tcp ends with
  // rate 0, which stands for wide-area mode off.
  if (given.tcp) settings.rate = 0;
  if (!settings.address) {
    throw usage_error("no unit address: give --address" +
                      std::string(takes_document(given.what) ? " (the document has none)" : ""));
  }
  return settings;
}

// The document of upload or download. A download may make a new one.
void open_document(editor::tarv_document& document, const options& given) {
  const bool there = std::filesystem::exists(given.argument);
  if (!there && given.what != command::download) {
    throw document_error("cannot open the document " + given.argument +
                         ": there is no file of that name; give the path of a .tarv-config document");
  }
  try {
    if (!there) {
      document.create_new();
      return;
    }
    // An older document is upgraded in memory; only a download saves it.
    document.open_file(given.argument, [] { return true; });
  } catch (const std::exception&) {
    // The original exception stays nested in the document_error, so main can print the path first
    // and the cause in parentheses below it.
    std::throw_with_nested(document_error("cannot open the document " + given.argument));
  }
}

void save_document(editor::tarv_document& document, const options& given) {
  try {
    document.save(given.argument);
  } catch (const std::exception&) {
    std::throw_with_nested(document_error("cannot save the document " + given.argument));
  }
}

exit_status run_log(const options& given, const editor::communication_settings& settings, terminal_progress& progress) {
  const bool events = given.what == command::events;
  progress.set_label(events ? "Downloading Event Log" : "Downloading Tracking Log");
  ferrycast2::cancel_event cancel;
  // Declared after cancel, so it is destroyed first and the signal handler is not left with a
  // pointer to an event that is gone.
  const cancel_on_interrupt guard(cancel);
  const editor::log_outcome outcome = events
                                          ? editor::download_event_log(settings, given.argument, progress, &cancel)
                                          : editor::download_tracking_log(settings, given.argument, progress, &cancel);
  // Cancellation comes back as a value here, not as an exception, so the catch block in main does
  // not see it and the message is printed on the spot.
  if (outcome == editor::log_outcome::cancelled) {
    progress.end_line();
    std::cerr << "tarvcfg: Operation Canceled\n";
    return exit_cancelled;
  }
  return exit_done;
}

exit_status run_lint(const options& given) {
  editor::lint::settings checks;
  checks.routes = given.routes;
  // The elevation and the bands replace the defaults of the lint settings only when given. Routes
  // and modem models are copied even when empty; an empty model list means every model the
  // configuration has.
  if (given.minimum_elevation) checks.minimum_elevation = *given.minimum_elevation;
  if (!given.antenna_bands.empty()) checks.antenna_bands = given.antenna_bands;
  checks.modem_models = given.modem_models;

  editor::tarv_document document;
  editor::open_configuration(document, given.argument);
  std::vector<editor::lint::finding> found;
  // An unnamed document has to be dropped on each way out: after a refused setting, after any
  // other failure and after a finished check.
  try {
    found = editor::lint::check_configuration(document, checks);
  } catch (const std::invalid_argument& failure) {
    if (!document.named()) editor::drop_new_document(document);
    // An invalid_argument from the checks is taken as a mistake in the options, so it ends with
    // exit_usage and the hint about --help rather than as a general failure.
    throw usage_error(failure.what());
  } catch (...) {
    if (!document.named()) editor::drop_new_document(document);
    throw;
  }
  if (!document.named()) editor::drop_new_document(document);
  // Findings go to standard output and the summary to standard error, so a script can read the
  // findings alone.
  for (const auto& f : found) std::cout << editor::lint::format(f) << '\n';
  std::cerr << "tarvcfg: " << given.argument << ": "
            << (found.empty()       ? "nothing found"
                : found.size() == 1 ? "1 finding"
                                    : std::to_string(found.size()) + " findings")
            << '\n';
  return found.empty() ? exit_done : exit_findings;
}

std::string kml_path_for(const options& given) {
  if (!given.second_argument.empty()) return given.second_argument;
  // reports/may.csv gives reports/may.kml, and a name without an extension just gains .kml.
  return std::filesystem::path(given.argument).replace_extension(".kml").string();
}

// Fetches both logs before building anything, so a cancelled download leaves no CSV or KML written
// by this run. An empty result from either fetch means it was cancelled.
exit_status run_compliance(const options& given, terminal_progress& progress) {
  const editor::communication_settings settings = with_options({}, given);
  ferrycast2::cancel_event cancel;
  const cancel_on_interrupt guard(cancel);
  progress.set_label("Downloading Event Log");
  const auto events = editor::fetch_event_log(settings, progress, &cancel);
  if (!events) return exit_cancelled;
  progress.end_line();
  progress.set_label("Downloading Tracking Log");
  const auto tracking = editor::fetch_tracking_log(settings, progress, &cancel);
  if (!tracking) return exit_cancelled;
  progress.end_line();

  // Both times can be dereferenced because check_command_options rejects compliance without --from
  // and --to.
  const editor::compliance_report report = editor::build_compliance(*events, *tracking, *given.from, *given.to);
  editor::write_compliance_csv(report, given.argument);
  editor::write_compliance_kml(report, kml_path_for(given));
  std::cout << report.positions.size() << " positions, " << report.inhibited.size()
            << " stretches with transmission inhibited, " << report.gaps.size()
            << " stretches of more than 20 minutes without a position\n";
  for (const auto& row : report.rows) {
    if (row.what == editor::compliance_row::kind::inhibited) {
      std::cout << "transmit inhibited " << editor::kml::utc_time(row.time) << " to "
                << editor::kml::utc_time(*row.until) << ": " << row.detail << '\n';
    } else if (row.what == editor::compliance_row::kind::no_position) {
      std::cout << "no position " << editor::kml::utc_time(row.time) << " to " << editor::kml::utc_time(*row.until)
                << '\n';
    }
  }
  return exit_done;
}

// Runs one command and returns its exit status; failures leave as exceptions for main to classify.
// Lint and sign come before the unit settings are made because they need no unit, and with_options
// would throw for lack of an address.
exit_status run(const options& given, terminal_progress& progress) {
  if (given.what == command::lint) return run_lint(given);
  if (given.what == command::compliance) return run_compliance(given, progress);
  if (given.what == command::sign) {
    editor::sign_application_file(given.argument, given.key, given.output.empty() ? given.argument : given.output);
    return exit_done;
  }

  command_line_questions questions(progress);
  ferrycast2::cancel_event cancel;
  editor::transfer_host host{progress, questions, &cancel};

  if (takes_document(given.what)) {
    editor::tarv_document document;
    open_document(document, given);
    command_line_properties properties(given);
    // With no address in the document, --address is stored in it and the settings are then read
    // again from the changed document. If the document has one, --address overrides it in the
    // settings alone.
    if (!editor::settings_of(document).address) properties.edit(document);
    const editor::communication_settings settings = with_options(editor::settings_of(document), given);
    if (given.what == command::upload) {
      const cancel_on_interrupt guard(cancel);
      return editor::upload_configuration(settings, document, host) ? exit_done : exit_down_rev;
    }
    // Noted before the transfer so that the cleanup below goes by how the document began, whatever
    // the later steps do to its name.
    const bool fresh = !document.named();
    try {
      if (!editor::download_configuration(settings, document, host)) {
        if (fresh) editor::drop_new_document(document);
        return exit_down_rev;
      }
      save_document(document, given);
    } catch (...) {
      if (fresh) editor::drop_new_document(document);
      throw;
    }
    return exit_done;
  }

  // There is no document to supply an address here, so --address is required.
  const editor::communication_settings settings = with_options({}, given);
  switch (given.what) {
    case command::version:
      std::cout << editor::query_unit_version(settings.unit(), settings.mark_type_of_service) << '\n';
      return exit_done;
    case command::app_upload: {
      const cancel_on_interrupt guard(cancel);
      editor::upload_application_code(settings, given.argument, host);
      return exit_done;
    }
    case command::events:
    case command::track:
      return run_log(given, settings, progress);
    case command::clear_events:
      editor::clear_event_log(settings, questions);
      return exit_done;
    case command::clear_track:
      editor::clear_tracking_log(settings, questions);
      return exit_done;
    default:
      // Help and the program version are answered in main, and the other commands have returned
      // above.
      return exit_usage;
  }
}

}  // namespace

}  // namespace tarvcfg

int main(int argc, char** argv) {
  using namespace tarvcfg;
  // Record times in the operator's date and time forms; numbers stay in the
  // plain form the CSV files need.
  std::setlocale(LC_TIME, "");
  options given;
  try {
    given = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const usage_error& failure) {
    std::cerr << "tarvcfg: " << failure.what() << "\ntarvcfg --help shows how to use it\n";
    return exit_usage;
  }
  if (given.what == command::help) {
    std::cout << usage_text;
    return exit_done;
  }
  if (given.what == command::program_version) {
    std::cout << "tarvcfg " << tarv::program_version << '\n';
    return exit_done;
  }

  // Built outside the try block so that the catch block can still end the drawn line before it
  // prints.
  terminal_progress progress(STDERR_FILENO);
  try {
    return run(given, progress);
  } catch (...) {
    const failure_report report = classify(std::current_exception());
    progress.end_line();
    // Asked before the report is used: a cancelled transfer may surface as some other failure, and
    // the operator's signal decides the status.
    if (interrupted()) {
      std::cerr << "tarvcfg: cancelled\n";
      return exit_cancelled;
    }
    std::cerr << "tarvcfg: " << report.texts.front() << '\n';
    for (std::size_t i = 1; i < report.texts.size(); ++i) std::cerr << "tarvcfg:   (" << report.texts[i] << ")\n";
    // A usage_error can also come from run, for example when no address is given, and then gets
    // the same hint as one from parse_options.
    if (report.status == exit_usage) std::cerr << "tarvcfg --help shows how to use it\n";
    return report.status;
  }
}
