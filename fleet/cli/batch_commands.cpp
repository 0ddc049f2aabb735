// push, fetch, batches, batch, compliance.

#include <atomic>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <thread>

#include "editor/lint/configuration_lint.h"
#include "editor/transfer/compliance.h"
#include "fleet/batch/batch_runner.h"
#include "fleet/cli/batch_progress.h"
#include "fleet/cli/commands.h"
#include "fleet/core/core_json.h"

namespace fleet::cli {

namespace {

std::int64_t wall_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

core::target target_of(const options& given) {
  core::target t;
  t.group = given.value("group");
  t.units = given.all("unit");
  if (!t.group && t.units.empty()) throw usage_error("name the units: --group G or --unit NAME");
  return t;
}

batch_options batch_options_of(const options& given) {
  batch_options o;
  if (const auto n = given.number("parallel")) o.parallel = static_cast<std::size_t>(std::max(1LL, *n));
  if (const auto n = given.number("attempts")) o.attempts = std::max(1LL, *n);
  if (const auto n = given.number("retry-delay")) o.retry_delay_s = std::max(0LL, *n);
  if (const auto n = given.number("wan-rate")) o.wan_rate = static_cast<std::uint32_t>(std::max(1LL, *n));
  o.whole = given.has("whole");
  return o;
}

editor::lint::settings checks_of(const options& given) {
  editor::lint::settings checks;
  checks.routes = given.all("route");
  if (const auto e = given.value("min-elevation")) {
    try {
      checks.minimum_elevation = std::stod(*e);
    } catch (const std::exception&) {
      throw usage_error("--min-elevation wants degrees, not \"" + *e + "\"");
    }
  }
  if (const auto bands = given.all("acu-band"); !bands.empty()) {
    checks.antenna_bands.clear();
    for (const auto& b : bands) {
      const int band = editor::lint::band_of(b);
      if (band < 0) throw usage_error("--acu-band is C, X, Ku or Ka, not \"" + b + "\"");
      checks.antenna_bands.push_back(band);
    }
  }
  for (const auto& m : given.all("modem")) {
    const int model = editor::lint::modem_model_of(m);
    if (model < 0) throw usage_error("--modem is MDX30, MDX50 or MDX80, not \"" + m + "\"");
    checks.modem_models.push_back(model);
  }
  return checks;
}

void print_report(const core::batch_report& r) {
  std::cout << (r.batch.kind == batch_kind::push ? "push " : "fetch ") << r.batch.id << ": " << r.counts.at("done")
            << " done, " << r.counts.at("failed") << " failed, " << r.counts.at("queued") << " queued (" << r.waiting
            << " waiting for their unit), " << r.counts.at("sending") << " sending\n";
  for (const auto& j : r.jobs) {
    std::cout << "  " << std::left << std::setw(20) << j.unit << std::setw(8) << job_state_name(j.job.state);
    if (!j.job.sent.empty()) {
      std::cout << " sent " << j.job.sent.size() << " item" << (j.job.sent.size() == 1 ? "" : "s") << ", "
                << j.job.bytes << " bytes";
    }
    if (!j.job.reason.empty()) std::cout << " (" << j.job.reason << ")";
    std::cout << "\n";
  }
}

int status_of(const core::batch_report& r) {
  if (r.counts.at("failed") != 0) return exit_units_failed;
  if (r.counts.at("queued") != 0 || r.counts.at("sending") != 0) return exit_units_waiting;
  return exit_done;
}

// Runs the batch here with its progress, then reports.
int run_and_report(const context& c, std::int64_t batch_id, const std::string& label, std::size_t units) {
  if (!c.given.has("no-wait")) {
    batch_progress progress(label + " " + std::to_string(batch_id), units, c.json);
    batch_runner runner(c.store_location, collector_settings_of(c.given).timing, progress.observer());
    std::atomic<bool> stop{false};
    std::thread watch([&] {
      while (!stop) {
        if (interrupted()) stop = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    try {
      runner.run_batch(batch_id, stop);
    } catch (...) {
      stop = true;
      watch.join();
      throw;
    }
    const bool was_interrupted = interrupted();
    stop = true;
    watch.join();
    if (was_interrupted) {
      std::cerr << "tarv-fleet: interrupted; the service goes on with batch " << batch_id << "\n";
      return exit_interrupted;
    }
  }
  store s(c.store_location);
  const core::batch_report r = core::report(s, batch_id);
  if (c.json) {
    std::cout << nlohmann::json(r).dump() << "\n";
  } else {
    print_report(r);
  }
  return status_of(r);
}

}  // namespace

int push_command(const context& c) {
  if (c.given.words.size() != 1) throw usage_error("push DOC");
  core::push_request request;
  request.which = target_of(c.given);
  request.document = c.given.words[0];
  request.options = batch_options_of(c.given);
  request.checks = checks_of(c.given);
  request.ignore_findings = c.given.has("ignore-findings");
  request.run_here = !c.given.has("no-wait");
  core::push_created created;
  {
    store s(c.store_location);
    created = core::create_push(s, request, wall_now());
  }
  for (const auto& f : created.findings) std::cerr << editor::lint::format(f) << "\n";
  if (!created.batch_id) {
    if (c.json) std::cout << nlohmann::json(created).dump() << "\n";
    std::cerr << "tarv-fleet: " << request.document << ": the configuration check found " << created.findings.size()
              << " thing" << (created.findings.size() == 1 ? "" : "s")
              << "; nothing sent (--ignore-findings sends it)\n";
    return exit_findings;
  }
  if (!c.json) {
    std::cout << "push " << *created.batch_id << ": " << created.files << " files to " << created.units << " units\n";
  }
  return run_and_report(c, *created.batch_id, "push", created.units);
}

int fetch_command(const context& c) {
  if (c.given.words.size() != 1) throw usage_error("fetch DIR");
  core::fetch_request request;
  request.which = target_of(c.given);
  request.directory = c.given.words[0];
  request.options = batch_options_of(c.given);
  request.run_here = !c.given.has("no-wait");
  std::int64_t id = 0;
  std::size_t units = 0;
  {
    store s(c.store_location);
    units = core::select_units(s, request.which).size();
    id = core::create_fetch(s, request, wall_now());
  }
  if (!c.json) std::cout << "fetch " << id << ": the logs of " << units << " units into " << request.directory << "\n";
  return run_and_report(c, id, "fetch", units);
}

int batches_command(const context& c) {
  store s(c.store_location);
  const auto list = core::batches(s, static_cast<std::size_t>(c.given.number("count").value_or(20)));
  if (c.json) {
    std::cout << nlohmann::json(list).dump() << "\n";
    return exit_done;
  }
  for (const auto& b : list) {
    const core::batch_report r = core::report(s, b.id);
    std::cout << std::left << std::setw(6) << b.id << std::setw(7) << (b.kind == batch_kind::push ? "push" : "fetch")
              << std::setw(12) << (b.group.empty() ? "-" : b.group) << std::setw(21) << utc_text(b.created)
              << (b.finished ? "finished " : "open     ") << r.counts.at("done") << "/" << r.jobs.size() << " done  "
              << b.document << "\n";
  }
  return exit_done;
}

int batch_command(const context& c) {
  if (c.given.words.size() != 1) throw usage_error("batch ID");
  long long id = 0;
  try {
    id = std::stoll(c.given.words[0]);
  } catch (const std::exception&) {
    throw usage_error("batch wants a batch's number, not \"" + c.given.words[0] + "\"");
  }
  store s(c.store_location);
  const core::batch_report r = core::report(s, id);
  if (c.json) {
    std::cout << nlohmann::json(r).dump() << "\n";
  } else {
    print_report(r);
  }
  return status_of(r);
}

int compliance_command(const context& c) {
  if (c.given.words.size() != 1) throw usage_error("compliance --from T --to T DIR");
  if (!c.given.value("from") || !c.given.value("to")) throw usage_error("compliance needs --from and --to");
  const std::int64_t from = time_option(c.given, "from");
  const std::int64_t to = time_option(c.given, "to");
  store s(c.store_location);
  const auto files = core::export_compliance(s, target_of(c.given), from, to, c.given.words[0]);
  if (c.json) {
    std::cout << nlohmann::json(files).dump() << "\n";
    return exit_done;
  }
  for (const auto& f : files) {
    std::cout << f.unit << ": " << f.csv << ", " << f.kml << ": " << f.positions << " positions, " << f.inhibited
              << " stretches with transmission inhibited, " << f.gaps
              << " stretches of more than 20 minutes without a position\n";
  }
  return exit_done;
}

std::int64_t time_option(const options& given, const std::string& name) {
  const std::string text = given.value(name).value_or("");
  const auto parsed = editor::parse_utc_time(text);
  if (!parsed) throw usage_error("--" + name + ": not a time: \"" + text + "\"");
  return *parsed;
}

}  // namespace fleet::cli
