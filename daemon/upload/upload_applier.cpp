#include "daemon/upload/upload_applier.h"

#include <unistd.h>

#include <exception>
#include <utility>

#include "common/io/buffered_file_input.h"
#include "daemon/core/event.h"
#include "daemon/core/work.h"
#include "daemon/core/work_queue.h"
#include "daemon/mcmd/source_gate.h"
#include "daemon/upload/application_update.h"
#include "daemon/upload/package.h"
#include "daemon/upload/socket_lzma_decoder_stream.h"
#include "daemon/upload/upload_manager.h"

namespace kvnd {

namespace {

std::string not_applied(const upload_job& job, const std::string& reason) {
  return "Upload of \"" + job.name + "\" not applied: " + reason;
}

}  // namespace

void refuse(upload_job& job, const std::string& item, const std::string& reason) {
  const std::string text = item + ": " + reason;
  log_event(severity::major, category::config, text);
  ++job.refused;
  if (job.first_refusal.empty()) job.first_refusal = text;
}

void upload_applier::post(std::shared_ptr<upload_job> job) {
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stopping) return;
    state_->queue.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  state_->changed.notify_all();
}

void upload_applier::stop() {
  std::thread running;
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->queue.clear();
    running = std::move(thread_);
  }
  state_->changed.notify_all();
  if (running.joinable()) running.join();
}

void upload_applier::resume() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  state_->stopping = false;
}

void upload_applier::run() {
  for (;;) {
    std::shared_ptr<upload_job> job;
    {
      std::unique_lock<std::mutex> lock(state_->mutex);
      state_->changed.wait(lock, [&] { return state_->stopping || !state_->queue.empty(); });
      if (state_->stopping) return;
      job = std::move(state_->queue.front());
      state_->queue.pop_front();
    }
    apply(job);
  }
}

bool upload_applier::on_main(const std::shared_ptr<upload_job>& job, void (*step)(upload_job&)) {
  std::uint64_t target = 0;
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    target = state_->steps_done + 1;
  }
  main_queue().post(make_one_use([state = state_, job, step] {
    // Counted as done however it ends: a failure that leaves the work item
    // ends the daemon, whose stop then ends the applier.
    struct counted {
      shared_state& state;
      ~counted() {
        {
          const std::lock_guard<std::mutex> lock(state.mutex);
          ++state.steps_done;
        }
        state.changed.notify_all();
      }
    } count{*state};
    // A step queued before its applier stopped does nothing.
    {
      const std::lock_guard<std::mutex> lock(state->mutex);
      if (state->stopping) return;
    }
    if (upload_manager::instance() != nullptr) step(*job);
  }));
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->stopping || state_->steps_done >= target; });
  return !state_->stopping;
}

void upload_applier::apply(const std::shared_ptr<upload_job>& job) {
  if (job->package && !unpack(*job)) return;
  outcomes_.update(job->sequence, [&](upload_outcome& o) { o.files = static_cast<std::uint32_t>(job->files.size()); });
  if (!on_main(job, &assign)) return;
  if (!job->stages.entries().empty()) {
    prepare(*job);
    if (!store(*job)) return;
  }
  if (!on_main(job, &switch_in)) return;
  finish(*job);
}

bool upload_applier::unpack(upload_job& job) {
  received_file package = std::move(*job.package);
  job.package.reset();
  try {
    io::binary::file_stream file = package.open();
    io::binary::buffered_file_input in(file);
    if (job.name == "lzma") {
      unpack_lzma(job.announced, in, job.files);
    } else {
      kvnd::unpack(in, job.files);
    }
    return true;
  } catch (const std::exception& failure) {
    // The client has been told already that every byte arrived: the event
    // log and the upload's outcome are left to say that nothing was applied.
    const std::string text = not_applied(job, failure.what());
    log_event(severity::major, category::config, text);
    outcomes_.failed(job.sequence, text);
    return false;
  }
}

// A parameter file received as "flash" or "active" may set anything the
// system commands set (the unit's address, the rules of who may command it):
// it takes a source that may send them.
bool upload_applier::may_replace_configuration(upload_job& job, const std::string& name) {
  if (name != "flash" && name != "active") return true;
  if (multicommand::gate().admits(multicommand::command_class::system, job.source)) return true;
  ++job.refused;
  if (job.first_refusal.empty()) job.first_refusal = name + ": " + multicommand::refusal_text(job.source);
  return false;
}

void upload_applier::assign(upload_job& job) {
  upload_manager& uploads = *upload_manager::instance();
  if (is_application_package(job.files)) {
    // Replacing the programs is a system command, whichever way the package
    // came; the gate's own event tells of the refusal.
    if (!multicommand::gate().admits(multicommand::command_class::system, job.source)) {
      job.first_refusal = multicommand::refusal_text(job.source);
      job.refused = static_cast<std::uint32_t>(job.files.size());
      return;
    }
    // Ends the daemon when it installs; a package that fails its check is
    // refused whole.
    job.first_refusal = uploads.install(job.files);
    job.refused = static_cast<std::uint32_t>(job.files.size());
    return;
  }
  for (std::size_t i = 0; i < job.files.size(); ++i) {
    const std::string& name = job.files[i].name();
    if (!may_replace_configuration(job, name)) continue;
    const item_registry::entry* item = uploads.find_item(name);
    if (item == nullptr) continue;  // no item of this name: dropped
    if (item->stage == nullptr) {
      job.plain_files.push_back(i);
      continue;
    }
    try {
      std::unique_ptr<item_stage> stage = item->stage(item->context, name);
      if (stage == nullptr) continue;
      job.stages.entries().push_back({name, std::move(stage)});
      job.stage_files.push_back(i);
    } catch (const std::exception& failure) {
      refuse(job, name, failure.what());
    }
  }
}

void upload_applier::prepare(upload_job& job) {
  auto& entries = job.stages.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    try {
      entries[i].stage->prepare(job.files[job.stage_files[i]].path(), job.stages, i);
      entries[i].accepted = true;
    } catch (const std::exception& failure) {
      refuse(job, entries[i].name, failure.what());
    }
  }
  for (auto& entry : entries) {
    if (entry.accepted) entry.stage->settle(job.stages);
  }
}

bool upload_applier::store(upload_job& job) {
  job.store = std::make_unique<staged_files>(database_);
  auto& entries = job.stages.entries();
  try {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].accepted) continue;
      const std::string target = entries[i].stage->target();
      if (!target.empty()) job.store->add(job.files[job.stage_files[i]].path(), target);
    }
    if (!job.store->empty()) job.store->commit();
    return true;
  } catch (const std::exception& failure) {
    // The unit could not keep the set (a full disk, say): none of it is
    // taken, and what it had stays.
    const std::string text = not_applied(job, failure.what());
    log_event(severity::major, category::config, text);
    outcomes_.failed(job.sequence, text);
    job.store.reset();
    return false;
  }
}

void upload_applier::switch_in(upload_job& job) {
  if (job.store && !job.store->empty()) {
    try {
      job.store->switch_in();
    } catch (const std::exception& failure) {
      // Left to the next start, which finishes the set from its journal.
      log_event(severity::major, category::config, not_applied(job, failure.what()));
      job.refused = static_cast<std::uint32_t>(job.files.size());
      return;
    }
  }
  for (auto& entry : job.stages.entries()) {
    if (!entry.accepted) continue;
    try {
      entry.stage->take();
      job.took = true;
    } catch (const std::exception& failure) {
      refuse(job, entry.name, failure.what());
    }
  }
  upload_manager& uploads = *upload_manager::instance();
  for (const std::size_t i : job.plain_files) {
    try {
      uploads.apply_item(job.files[i]);
      job.took = true;
    } catch (const std::exception& failure) {
      // Refused: the item keeps what it had, and the unit runs on.
      refuse(job, job.files[i].name(), failure.what());
    }
  }
}

void upload_applier::finish(upload_job& job) {
  if (job.store) {
    try {
      if (!job.store->empty()) job.store->finish();
    } catch (const std::exception& failure) {
      // The files are in place; the next start only renames nothing again.
      log_event(severity::minor, category::config, not_applied(job, failure.what()));
    }
  }
  outcomes_.update(job.sequence, [&](upload_outcome& o) {
    o.refused = job.refused;
    o.reason = job.first_refusal;
    o.now = job.refused == 0 ? upload_outcome::applied
            : job.took       ? upload_outcome::partly_applied
                             : upload_outcome::not_applied;
  });
  job.files.clear();
  ::sync();
}

}  // namespace kvnd
