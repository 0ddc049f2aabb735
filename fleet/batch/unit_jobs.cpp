#include "fleet/batch/unit_jobs.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "editor/transfer/communication_settings.h"
#include "editor/transfer/configuration_transfer.h"
#include "editor/transfer/log_download.h"
#include "editor/transfer/stream_session.h"
#include "editor/transfer/transfer_failure.h"
#include "editor/transfer/transfer_host.h"
#include "fleet/batch/push_plan.h"
#include "fleet/collector/unit_poll.h"
#include "fleet/protocol/unit_codes.h"
#include "fleet/protocol/unit_records.h"

namespace fleet {

namespace {

std::int64_t wall_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// How long a unit may take to apply a configuration it received.
constexpr std::chrono::seconds applied_within{15};

// The editor's progress window, for a job: the bar's numbers go to the
// job's report.
class job_progress final : public editor::progress_view, public editor::log_download_view {
 public:
  explicit job_progress(const job_context& job) : job_(job) {}
  void set_label(const std::string&) override {}
  void set_range(std::uint64_t total) override { total_ = total; }
  void set_position(std::uint64_t done) override { report(done, total_); }
  void items_downloaded(std::uint32_t count) override { report(count, 0); }
  void bytes_received(std::uint64_t done, std::uint64_t total) override { report(done, total); }
  bool cancelled() override { return job_.stopping != nullptr && job_.stopping->load(); }

 private:
  void report(std::uint64_t done, std::uint64_t total) {
    if (job_.progress) job_.progress(done, total);
  }
  const job_context& job_;
  std::uint64_t total_ = 0;
};

// Pushes ask nothing of an operator.
class no_questions final : public editor::questions {
 public:
  editor::answer ask(const editor::message&) override { return editor::answer::no; }
  bool save(editor::tarv_document&) override { return false; }
};

editor::communication_settings settings_for(const job_context& job, net::ipv4 address) {
  editor::communication_settings s;
  s.address = address;
  s.rate = job.unit.link == link_kind::wan ? job.options.wan_rate : 0;
  s.mark_type_of_service = true;
  return s;
}

// How a failed transfer ends the job.
job_outcome failed_transfer(const std::exception_ptr& failure) {
  const editor::failure_description d = editor::describe_failure(failure);
  std::string text;
  for (const auto& t : d.texts) text += (text.empty() ? "" : ": ") + t;
  const bool silent = d.kind == editor::failure_kind::no_answer || d.kind == editor::failure_kind::network;
  return {silent ? job_end::unreachable : job_end::failed, text, {}, 0};
}

std::optional<net::ipv4> address_of(const unit_entry& unit) { return net::ipv4::parse(unit.address); }

// The newest event of the unit's log, and how many it holds: what came
// after it is what a transfer caused.
struct event_mark {
  std::uint32_t total = 0;
  std::optional<editor::event_record> newest;
};

std::optional<event_mark> mark_events(net::ipv4 unit, const protocol::retry_policy& policy) {
  const protocol::command ask[] = {protocol::read_log_command(protocol::read_events, -1, -1)};
  const auto reply = protocol::call(unit, ask, policy);
  if (!reply || reply->results.empty()) return std::nullopt;
  const auto page = protocol::read_event_page(protocol::after_status(reply->results[0]), true);
  return event_mark{page.total.value_or(0), page.records.empty() ? std::nullopt : std::optional(page.records[0])};
}

bool same_event(const editor::event_record& a, const editor::event_record& b) {
  return a.time == b.time && a.severity == b.severity && a.category == b.category && a.text == b.text;
}

// The unit's refusal of an item it was sent, from the events since the mark:
// "ITEM: REASON" or "Upload of \"NAME\" not applied: REASON" (Major, Config).
std::optional<std::string> refusal_since(net::ipv4 unit, const protocol::retry_policy& policy, const event_mark& mark,
                                         const std::vector<std::string>& sent) {
  constexpr std::int32_t newest_read = 15;
  const protocol::command ask[] = {protocol::read_log_command(protocol::read_events, -1, -newest_read)};
  const auto reply = protocol::call(unit, ask, policy);
  if (!reply || reply->results.empty()) return std::nullopt;
  const auto page = protocol::read_event_page(protocol::after_status(reply->results[0]), true);
  for (const auto& e : page.records) {
    if (mark.newest && same_event(e, *mark.newest)) break;
    if (e.severity > 1 || e.category != 4) continue;
    if (e.text.starts_with("Upload of \"")) return e.text;
    for (const auto& item : sent) {
      if (e.text.starts_with(item + ": ")) return e.text;
    }
  }
  return std::nullopt;
}

// The unit applies what it received on its own thread, after the transfer
// has ended: its view is the configuration's once it has. Nothing when it
// stopped answering; otherwise the view it showed last.
std::optional<std::string> view_once_applied(net::ipv4 unit, const protocol::retry_policy& policy,
                                             const std::string& wanted) {
  const auto until = std::chrono::steady_clock::now() + applied_within;
  std::optional<std::string> seen;
  for (;;) {
    seen = collector::read_config_digest(unit, policy);
    if (!seen || *seen == wanted || std::chrono::steady_clock::now() > until) return seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace

std::optional<std::int32_t> unit_version(net::ipv4 unit, protocol::retry_policy policy) {
  const protocol::command ask[] = {{protocol::version_level, {}}, {protocol::version, {}}};
  const auto reply = protocol::call(unit, ask, policy);
  if (!reply || reply->results.size() < 2) return std::nullopt;
  const auto& level = reply->results[0].data;
  if (level.size() >= 5 && (level[0] & 0x80) == 0) {
    return static_cast<std::int32_t>(level[1] << 24 | level[2] << 16 | level[3] << 8 | level[4]);
  }
  const auto& version = reply->results[1].data;
  if (version.size() >= 4 && version[0] == 0x80) return version[3];
  throw std::runtime_error(unit.to_string() + " is not a TARV device.");
}

job_outcome push_to_unit(const job_context& job, const configuration_set& target) {
  const auto address = address_of(job.unit);
  if (!address) return {job_end::failed, "not an IPv4 address: " + job.unit.address, {}, 0};
  const protocol::retry_policy policy = collector::policy_for(job.timing, job.unit.link);
  try {
    const auto version = unit_version(*address, policy);
    if (!version) return {job_end::unreachable, "no answer", {}, 0};
    if (*version < 2) return {job_end::failed, "Cannot upload configuration to a down-rev TARV unit", {}, 0};
  } catch (const std::exception& failure) {
    return {job_end::failed, failure.what(), {}, 0};
  }

  const item_digests installed = job.storage.installed(job.unit.id);
  const auto state = job.storage.state(job.unit.id);
  std::string config_state = state ? state->config_state : "unknown";
  // What the store holds counts only while the unit still shows the view
  // the fleet installed.
  if (!job.options.whole && config_state == "known" && !installed.empty()) {
    const auto seen = collector::read_config_digest(*address, policy);
    if (!seen) return {job_end::unreachable, "no answer", {}, 0};
    if (*seen != state->config_view) {
      config_state = "changed";
      job.storage.set_config_state(job.unit.id, config_state, state->config_view, wall_now());
    }
  }
  const push_plan plan = plan_push(target, installed, config_state, job.options.whole);
  job_outcome done{job_end::done, plan.why, {}, 0};
  if (!plan.send.empty()) {
    std::vector<std::pair<std::string, editor::bytes>> files;
    for (const auto& f : plan.send) {
      files.emplace_back(f.item, f.content);
      done.sent.push_back(f.item);
      done.bytes += static_cast<std::int64_t>(f.content.size());
    }
    const auto before = mark_events(*address, policy);
    if (!before) return {job_end::unreachable, "no answer", {}, 0};
    job_progress progress(job);
    no_questions questions;
    editor::transfer_host host{progress, questions, job.cancel};
    try {
      editor::upload_configuration_files(settings_for(job, *address), files, host);
    } catch (const editor::unit_refusal& refusal) {
      // The unit said what it did not take: its words end the job.
      job.storage.set_config_state(job.unit.id, "unknown", "", wall_now());
      return {job_end::failed, "the unit refused it: " + std::string(refusal.what()), done.sent, done.bytes};
    } catch (...) {
      // Whether the unit took any of it is not known now.
      job.storage.set_config_state(job.unit.id, "unknown", "", wall_now());
      return failed_transfer(std::current_exception());
    }
    const auto seen = view_once_applied(*address, policy, target.view);
    if (seen) {
      if (const auto refused = refusal_since(*address, policy, *before, done.sent)) {
        job.storage.set_config_state(job.unit.id, "unknown", "", wall_now());
        return {job_end::failed, "the unit refused it: " + *refused, done.sent, done.bytes};
      }
    }
    if (seen != target.view) {
      job.storage.set_config_state(job.unit.id, "unknown", "", wall_now());
      if (!seen) return {job_end::unreachable, "no answer after the transfer", done.sent, done.bytes};
      return {job_end::failed,
              "the unit did not take the configuration: its service area table or bounds are not the configuration's "
              "(its event log says why)",
              done.sent, done.bytes};
    }
  }
  sql::transaction t(job.storage.db());
  job.storage.set_installed(job.unit.id, target.digests(), job.batch.id, wall_now());
  job.storage.set_config_state(job.unit.id, "known", target.view, wall_now());
  t.commit();
  return done;
}

job_outcome fetch_from_unit(const job_context& job, const std::string& directory) {
  const auto address = address_of(job.unit);
  if (!address) return {job_end::failed, "not an IPv4 address: " + job.unit.address, {}, 0};
  const std::filesystem::path into = std::filesystem::path(directory) / job.unit.name;
  try {
    std::filesystem::create_directories(into);
  } catch (const std::exception& failure) {
    return {job_end::failed, failure.what(), {}, 0};
  }
  job_progress progress(job);
  const editor::communication_settings settings = settings_for(job, *address);
  try {
    if (editor::download_event_log(settings, (into / "events.csv").string(), progress, job.cancel) ==
            editor::log_outcome::cancelled ||
        editor::download_tracking_log(settings, (into / "track.csv").string(), progress, job.cancel) ==
            editor::log_outcome::cancelled) {
      return {job_end::unreachable, "stopped", {}, 0};
    }
  } catch (...) {
    return failed_transfer(std::current_exception());
  }
  job_outcome done{job_end::done, "events.csv and track.csv", {"eventlog", "trackinglog"}, 0};
  for (const char* name : {"events.csv", "track.csv"}) {
    done.bytes += static_cast<std::int64_t>(std::filesystem::file_size(into / name));
  }
  return done;
}

}  // namespace fleet
