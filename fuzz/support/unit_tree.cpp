#include "fuzz/support/unit_tree.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "daemon/core/event.h"
#include "daemon/core/io_watcher.h"
#include "daemon/core/terminate.h"
#include "daemon/core/work_queue.h"
#include "daemon/handoff/tarv_manager.h"
#include "daemon/mcmd/endpoint.h"
#include "daemon/params/config_command.h"
#include "daemon/params/configuration.h"
#include "daemon/params/factory_settings.h"
#include "daemon/system/system_manager.h"
#include "daemon/upload/item_registration.h"
#include "daemon/upload/upload_manager.h"
#include "fuzz/support/memory_net.h"
#include "fuzz/support/private_member.h"
#include "fuzz/support/quiet_events.h"
#include "fuzz/support/unit_host.h"

namespace {

struct receive_tag {
  using type = void (kvnd::multicommand::endpoint::*)();
};
struct unicast_tag {
  using type = net::udp_socket kvnd::multicommand::endpoint::*;
};
struct queue_mutex_tag {
  using type = std::mutex kvnd::work_queue::*;
};
struct queue_items_tag {
  using type = std::deque<kvnd::work*> kvnd::work_queue::*;
};

}  // namespace

template struct fuzz::expose<receive_tag, &kvnd::multicommand::endpoint::receive_unicast>;
template struct fuzz::expose<unicast_tag, &kvnd::multicommand::endpoint::unicast_>;
template struct fuzz::expose<queue_mutex_tag, &kvnd::work_queue::mutex_>;
template struct fuzz::expose<queue_items_tag, &kvnd::work_queue::items_>;

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// What the unit's configuration differs in from the factory defaults: its
// address, which its interface has and keeps (the daemon does not manage
// the interface, as in the whole-unit tests' sandboxes), and peers to poll
// (which, with sockets in memory, never answer).
const net::ipv4 unit_address(10, 1, 1, 2);
constexpr const char* unit_settings =
    "ETHERNET-MODE#0=false\r\n"
    "IP-ADDRESS#0=10.1.1.2\r\n"
    "SUBNET-MASK#0=255.255.255.0\r\n"
    "DEFAULT-GATEWAY#0=10.1.1.1\r\n"
    "REMOTE-MODEM-ADDRESS#0=10.1.1.3\r\n"
    "ACU-TYPE#0=seatel\r\n"
    "ACU-CONFIG#0=tcp 10.1.1.4 4002\r\n";

[[noreturn]] void went_down(const std::string& why) {
  std::fprintf(stderr, "tarvd would end here: %s\n", why.c_str());
  std::abort();
}

std::string source_file(const std::string& relative) {
  const std::string path = std::string(TARV_SOURCE_DIR) + "/" + relative;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The unit's files, read once from the source tree: the packaged parameter
// files and, for the service database, seeds of the file readers' fuzz
// programs.
struct fixture {
  std::string root = source_file("packaging/config/tarvd.conf.in");
  std::string defaults = source_file("packaging/config/tarvd-default.conf") + unit_settings;
  std::vector<std::pair<std::string, std::string>> database{
      {"service-areas", source_file("fuzz/corpus/service_area_file/seed-two-entries")},
      {"service-bounds-1", source_file("fuzz/corpus/service_bound_file/seed-sbm1")},
      {"service-bounds-2", source_file("fuzz/corpus/service_bound_file/seed-sbm0")},
      {"modem-config-1", source_file("fuzz/corpus/modem_config_file/seed-chunks")},
      {"modem-config-2", source_file("fuzz/corpus/modem_config_file/seed-mdx30")},
      {"coordinated-areas", source_file("fuzz/corpus/coordinated_area_file/seed-cam1")},
  };
};

void lay_out(const std::string& state) {
  static const fixture files;
  const fs::path dir(state);
  fs::remove_all(dir);
  fs::create_directories(dir / "db");
  // Where application packages install, with the program directory of
  // the packaged units.
  fs::create_directories(dir / "root/opt/tarv/bin");
  std::string root = files.root;
  for (const auto& [from, to] : {std::pair{"@STATE@", state},
                                 {"@CONFIG_DIR@", state},
                                 {"@LOG_DIR@", state},
                                 {"@NTP_CONFIG@", state + "/ntp.conf"},
                                 {"@SHORELINE@", state + "/shoreline"},
                                 {"@APPLICATION_ROOT@", state + "/root"}}) {
    root = replaced(root, from, to);
  }
  write_file(dir / "tarvd.conf", root);
  write_file(dir / "tarvd-default.conf", files.defaults);
  write_file(dir / "tarvd-active.conf", "");
  for (const auto& [name, content] : files.database) write_file(dir / "db" / name, content);
}

// What the main queue still holds when a unit is gone never runs, as in a
// daemon whose process has ended: the items are released unrun.
void discard_queued() {
  kvnd::work_queue& queue = kvnd::main_queue();
  std::deque<kvnd::work*> left;
  {
    const std::lock_guard lock(queue.*private_member<queue_mutex_tag>);
    left.swap(queue.*private_member<queue_items_tag>);
  }
  for (kvnd::work* item : left) item->release();
}

constexpr std::string_view installing_failed = "unable to install application file '";

// Runs the main queue up to a stop posted behind what it holds now.
enum class round_end { done, unit_ended };

// Whether an upload received is still being applied.
bool applying() {
  kvnd::upload_manager* uploads = kvnd::upload_manager::instance();
  if (uploads == nullptr) return false;
  for (const kvnd::upload_outcome& upload : uploads->outcomes().after(0)) {
    if (upload.now == kvnd::upload_outcome::applying) return true;
  }
  return false;
}

round_end run_round() {
  kvnd::main_queue().post(kvnd::make_one_use([] { kvnd::main_queue().stop(); }));
  try {
    kvnd::main_queue().run();
  } catch (const kvnd::terminate&) {
    return round_end::unit_ended;
  } catch (const unit_host::process_ended&) {
    return round_end::unit_ended;
  } catch (const std::exception& failure) {
    // An application package that fails while its files are written ends
    // the daemon, as one written whole does.
    if (std::string_view(failure.what()).starts_with(installing_failed)) return round_end::unit_ended;
    went_down(std::string("a work item failed: ") + failure.what());
  }
  return round_end::done;
}

}  // namespace

// What tarvd's entry holds beside the tree: the configuration command and
// its two transfer items.
struct unit::entry {
  entry(kvnd::configuration& config, kvnd::system_manager& root)
      : command(config, root, kvnd::factory::admin_password) {}

  kvnd::config_command command;
  kvnd::item_registration flash = kvnd::item_registration::bind<&kvnd::config_command::flash_item>("flash", command);
  kvnd::item_registration active = kvnd::item_registration::bind<&kvnd::config_command::active_item>("active", command);
};

void unit::keep_tmp_private() {
  static const bool done = [] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tarv-fuzz-tmp", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=1g") != 0) {
      std::perror("a whole unit wants a /tmp of its own (a mount namespace: run as root, before any thread)");
      std::exit(1);
    }
    return true;
  }();
  (void)done;
}

const std::string& unit::state_directory() {
  // Made at the first use, removed when the program ends.
  static const struct scratch {
    std::string path;
    scratch() {
      const char* tmp = std::getenv("TMPDIR");
      path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/unit-XXXXXX";
      if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot make " + path);
    }
    ~scratch() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } directory;
  return directory.path;
}

unit::unit() {
  keep_tmp_private();
  static quiet_events quiet;
  memory_net::reset();
  unit_host::forget_tool_calls();
  unit_host::set_interface_address(unit_address);
  memory_net::set_address_check(&unit_host::has_address);
  lay_out(state_directory());
  config_ = std::make_unique<kvnd::configuration>();
  config_->load(state_directory() + "/tarvd.conf");
  root_ = std::make_unique<kvnd::system_manager>(*config_);
  entry_ = std::make_unique<entry>(*config_, *root_);
  kvnd::system_manager& root = *root_;
  try {
    kvnd::refuse_unusable_saved_configuration(*config_, root);
    kvnd::transition(root, kvnd::lifecycle::loading, kvnd::lifecycle::loaded, [&] {
      root.load({config_->active, true});
    });
    kvnd::transition(root, kvnd::lifecycle::starting, kvnd::lifecycle::running, [&] { root.start(); });
  } catch (const std::exception& failure) {
    went_down(std::string("the unit did not start: ") + failure.what());
  }
  kvnd::log_event(kvnd::severity::informational, kvnd::category::system, "Started.");
  run_queue_until_ticked();
  // Two tracking records, as the tracking period would have written, for
  // the reads of the tracking log.
  for (int record = 0; record < 2; ++record) kvnd::tarv_manager::instance()->track();
}

unit::~unit() {
  kvnd::system_manager& root = *root_;
  try {
    if (root.state() >= kvnd::lifecycle::running) {
      kvnd::transition(root, kvnd::lifecycle::stopping, kvnd::lifecycle::loaded, [&] { root.stop(); });
    }
    if (root.state() >= kvnd::lifecycle::loaded) {
      kvnd::transition(root, kvnd::lifecycle::unloading, kvnd::lifecycle::unloaded, [&] { root.unload(); });
    }
  } catch (const std::exception& failure) {
    went_down(std::string("the shut-down failed: ") + failure.what());
  }
  entry_.reset();
  root_.reset();  // its timer and watcher threads end with it
  discard_queued();
}

void unit::settle() {
  for (int round = 0; round < 3; ++round) settle_once();
  // The upload applier's thread runs its steps on the main queue: rounds go
  // on until no upload is being applied.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ended_ && applying()) {
    settle_once();
    if (std::chrono::steady_clock::now() > deadline) went_down("an upload was still being applied after 60 s");
    std::this_thread::yield();
  }
}

void unit::settle_once() {
  if (!ended_ && run_round() == round_end::unit_ended) ended_ = true;
}

void unit::run_queue_until_ticked() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (kvnd::tarv_manager::instance()->modem_poll().polls == 0) {
    if (run_round() == round_end::unit_ended) went_down("the unit ended while it started");
    if (std::chrono::steady_clock::now() > deadline) went_down("the engine's first tick did not come within 60 s");
    std::this_thread::yield();
  }
}

std::optional<std::vector<std::uint8_t>> unit::command(bytes_view datagram) {
  if (ended_) return std::nullopt;
  memory_net::reset();
  memory_net::add({std::vector<std::uint8_t>(datagram.begin(), datagram.end()), false, true});
  kvnd::multicommand::endpoint& port = root_->commands();
  // As when the socket's one-shot watch fires: the watch is spent, and the
  // receive arms it again.
  kvnd::watcher().unwatch((port.*private_member<unicast_tag>).fd(), kvnd::io_watcher::direction::readable);
  try {
    (port.*private_member<receive_tag>)();
  } catch (const kvnd::terminate&) {
    ended_ = true;
  } catch (const unit_host::process_ended&) {
    ended_ = true;
  } catch (const std::exception& failure) {
    went_down(std::string("the command port's work item failed: ") + failure.what());
  }
  std::optional<std::vector<std::uint8_t>> reply;
  if (memory_net::sent_count() > 0 && memory_net::last_destination() == memory_net::stranger)
    reply = memory_net::last_sent();
  settle();
  return reply;
}

}  // namespace fuzz

// Before libFuzzer starts its threads: a mount namespace is only had by a
// process that has one thread.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::unit::keep_tmp_private();
  return 0;
}
