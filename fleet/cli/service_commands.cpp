// collect, run, prune, and the service's settings.

#include <signal.h>

#include <atomic>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "common/version/program_version.h"
#include "fleet/batch/batch_runner.h"
#include "fleet/cli/commands.h"
#include "fleet/collector/collector.h"
#include "fleet/collector/registration_listener.h"
#include "fleet/web/web_server.h"

namespace fleet::cli {

namespace {

// Written by the signal handler and read by interrupted(), hence the type that the language allows
// a handler to write.
volatile sig_atomic_t stop_asked = 0;
// The collector that a signal should stop; null while none is running, and then a signal only sets
// the flag above.
std::atomic<collector::collector*> running{nullptr};

void on_signal(int) {
  stop_asked = 1;
  if (collector::collector* c = running.load()) c->stop();
}

std::int64_t wall_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Zero and negative numbers are refused, and the fallback is returned unchanged when the option is
// absent.
std::chrono::seconds seconds_of(const options& given, const std::string& name, std::chrono::seconds fallback) {
  const auto n = given.number(name);
  if (!n) return fallback;
  if (*n <= 0) throw usage_error("--" + name + " must be at least 1");
  return std::chrono::seconds(*n);
}

// Builds the option names from the link: "lan" reads --lan-wait, in milliseconds, and
// --lan-attempts. Each replaces only its own field, so giving one keeps the other's default.
protocol::retry_policy policy_of(const options& given, const std::string& link, protocol::retry_policy fallback) {
  if (const auto wait = given.number(link + "-wait")) {
    if (*wait <= 0) throw usage_error("--" + link + "-wait must be at least 1");
    fallback.wait = std::chrono::milliseconds(*wait);
  }
  if (const auto attempts = given.number(link + "-attempts")) {
    if (*attempts <= 0) throw usage_error("--" + link + "-attempts must be at least 1");
    fallback.attempts = static_cast<unsigned>(*attempts);
  }
  return fallback;
}

// Runs the collector with the signal handlers pointed at it.
class running_collector {
 public:
  // Declare it after the collector: locals are destroyed in reverse order, so the pointer is
  // cleared before the collector is gone and a late signal cannot reach a dead object.
  running_collector(collector::collector& c) { running = &c; }
  ~running_collector() { running = nullptr; }
};

// "polled 20 units: 20 answered, 0 missed; 3 events, 2 positions; alarms 1 raised, 0 cleared"
void log_counts(const collector::collector_counts& now, collector::collector_counts& before) {
  std::cerr << "tarv-fleet: " << now.polls - before.polls << " polls: " << now.answered - before.answered
            << " answered, " << now.missed - before.missed << " missed; " << now.events - before.events << " events, "
            << now.positions - before.positions << " positions; alarms " << now.alarms_raised - before.alarms_raised
            << " raised, " << now.alarms_cleared - before.alarms_cleared << " cleared" << std::endl;
  before = now;
}

}  // namespace

bool interrupted() { return stop_asked != 0; }

void watch_for_interruption() {
  // Zeroed, so SA_RESTART is not set and a blocking system call that a signal interrupts may
  // return early with EINTR.
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Starts from the defaults in the settings type and replaces only what was given, so those
// defaults are the fallbacks for the options read here.
collector::collector_settings collector_settings_of(const options& given) {
  collector::collector_settings s;
  s.timing.interval = seconds_of(given, "interval", s.timing.interval);
  s.timing.alarm_interval = seconds_of(given, "alarm-interval", s.timing.alarm_interval);
  s.timing.longest_backoff = seconds_of(given, "longest-backoff", s.timing.longest_backoff);
  s.timing.lan = policy_of(given, "lan", s.timing.lan);
  s.timing.wan = policy_of(given, "wan", s.timing.wan);
  s.config_check = seconds_of(given, "config-check", s.config_check);
  if (const auto n = given.number("concurrency")) {
    if (*n <= 0) throw usage_error("--concurrency must be at least 1");
    s.concurrency = static_cast<std::size_t>(*n);
  }
  if (const auto n = given.number("retention")) {
    // Zero is accepted here, while prune_command() wants at least 1.
    if (*n < 0) throw usage_error("--retention must not be negative");
    s.retention_days = *n;
  }
  if (const auto share = given.value("share")) {
    const auto slash = share->find('/');
    try {
      if (slash == std::string::npos) throw std::invalid_argument("");
      s.share = std::stoll(share->substr(0, slash));
      s.shares = std::stoll(share->substr(slash + 1));
    } catch (const std::exception&) {
      // A missing slash or text that is no number ends here. Setting shares to 0 makes the check
      // below fail, so bad syntax and a bad range give the same message: "3" and "5/4" are both
      // refused, "2/4" passes.
      s.shares = 0;
    }
    if (s.shares < 1 || s.share < 1 || s.share > s.shares) throw usage_error("--share is K/N with 1 <= K <= N");
  }
  return s;
}

// Counts start with this process, so comparing them with an empty set logs the totals of the whole
// run. A signal ends the run early and shows as exit_interrupted.
int collect_command(const context& c) {
  store s(c.store_location);
  collector::collector collecting(s, collector_settings_of(c.given));
  const running_collector guard(collecting);
  collecting.run(c.given.has("once"));
  const auto& n = collecting.counts();
  if (c.json) {
    std::cout << nlohmann::json{{"polls", n.polls},
                                {"answered", n.answered},
                                {"missed", n.missed},
                                {"events", n.events},
                                {"positions", n.positions}}
                     .dump()
              << "\n";
  } else {
    collector::collector_counts none;
    log_counts(n, none);
  }
  return interrupted() ? exit_interrupted : exit_done;
}

// Runs three things side by side: the collector on this thread, due batches on a second one, and
// the optional web page. Settings are read before the store is opened, so wrong options end the
// command first. Being stopped by a signal is the normal end, hence exit_done and not
// exit_interrupted as in collect_command().
int run_command(const context& c) {
  const collector::collector_settings settings = collector_settings_of(c.given);
  store s(c.store_location);
  // Jobs a process left half-way when it ended go back to the queue.
  s.requeue_stale_jobs(wall_now() - 600);
  collector::collector collecting(s, settings);
  std::optional<collector::registration_listener> listener;
  if (const auto address = c.given.value("listen")) {
    const auto parsed = net::ipv4::parse(*address);
    if (!parsed) throw usage_error("--listen wants an IPv4 address (0.0.0.0 for all), not \"" + *address + "\"");
    listener.emplace(collecting, collector::listener_settings{*parsed, !c.given.has("no-acknowledge")});
  }
  collector::collector_counts logged;
  int seconds = 0;
  collecting.every_second([&] {
    // Called once a second, so this logs every 300 calls, about five minutes.
    if (++seconds % 300 == 0) log_counts(collecting.counts(), logged);
  });

  // Batches for units that came back, beside the collector's loop.
  std::atomic<bool> stop{false};
  std::thread batches([&] {
    batch_runner runner(c.store_location, settings.timing);
    while (!stop) {
      // An exception that leaves a thread's function ends the whole process, so a failed round is
      // logged and the next one tries again.
      try {
        runner.run_due(stop);
      } catch (const std::exception& failure) {
        std::cerr << "tarv-fleet: batches: " << failure.what() << std::endl;
      }
      // Pauses about two seconds between rounds, in steps of 100 ms so that a stop during the
      // pause is noticed quickly.
      for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // The web page, beside the collector, on threads of its own.
  std::optional<web::web_server> page;
  try {
    if (const auto web_settings = web_settings_of(c.given)) {
      page.emplace(c.store_location, *web_settings);
      page->start();
    }
  } catch (...) {
    stop = true;
    // Destroying a thread that is still joinable calls std::terminate, so it has to be told to
    // stop and joined before the exception goes on.
    batches.join();
    throw;
  }
  std::cerr << "tarv-fleet " << tarv::program_version << ": watching " << s.units().size() << " units"
            << (listener ? ", listening for registrations on " + *c.given.value("listen") : std::string())
            << (page ? ", the web page at " + page->url() : std::string()) << std::endl;
  try {
    // Lives only inside this block, so signals no longer reach the collector once shutdown begins.
    const running_collector guard(collecting);
    collecting.run();
  } catch (...) {
    if (page) page->stop();
    stop = true;
    batches.join();
    throw;
  }
  // Same order as in the handler above: the page first, then the batches. The flag must be set
  // before join(), or the batch loop would not end.
  if (page) page->stop();
  stop = true;
  batches.join();
  // Logs what came in since the last five-minute line, so the final stretch is not lost.
  log_counts(collecting.counts(), logged);
  return exit_done;
}

int prune_command(const context& c) {
  const long long days = c.given.number("retention").value_or(400);
  if (days <= 0) throw usage_error("--retention must be at least 1");
  store s(c.store_location);
  // Days become seconds before now: the default of 400 puts the cutoff 34,560,000 seconds back.
  const prune_counts n = s.prune(wall_now() - days * 24 * 3600);
  if (c.json) {
    std::cout << nlohmann::json{{"positions", n.positions},
                                {"events", n.events},
                                {"decisions", n.decisions},
                                {"alarms", n.alarms},
                                {"batches", n.batches}}
                     .dump()
              << "\n";
  } else {
    std::cout << "removed " << n.positions << " positions, " << n.events << " events, " << n.decisions << " decisions, "
              << n.alarms << " alarms, " << n.batches << " batches older than " << days << " days\n";
  }
  return exit_done;
}

}  // namespace fleet::cli
