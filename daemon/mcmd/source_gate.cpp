#include "daemon/mcmd/source_gate.h"

#include <charconv>
#include <stdexcept>

#include "daemon/core/event.h"

namespace kvnd::multicommand {

namespace {

constexpr std::uint32_t loopback_block = 0x7F000000;
constexpr std::uint32_t loopback_mask = 0xFF000000;

std::uint32_t mask_of(unsigned bits) { return bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits); }

bool is_separator(char c) { return c == ',' || c == ' ' || c == '\t'; }

const char* class_name(command_class kind) {
  switch (kind) {
    case command_class::read:
      return "read";
    case command_class::set:
      return "setting";
    case command_class::system:
      return "system";
  }
  return "";
}

}  // namespace

source_list source_list::parse(std::string_view text) {
  source_list list;
  std::size_t at = 0;
  while (at < text.size()) {
    if (is_separator(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const std::string_view word = text.substr(at, end - at);
    at = end;

    if (word == "loopback") {
      list.entries_.push_back({kind::loopback});
      continue;
    }
    if (word == "lan") {
      list.entries_.push_back({kind::lan});
      continue;
    }
    if (word == "management") {
      list.entries_.push_back({kind::management});
      continue;
    }
    const std::size_t slash = word.find('/');
    const auto address = net::ipv4::parse(word.substr(0, slash));
    unsigned bits = 32;
    bool good = address.has_value();
    if (good && slash != std::string_view::npos) {
      const std::string_view length = word.substr(slash + 1);
      const auto [end_of_number, error] = std::from_chars(length.data(), length.data() + length.size(), bits);
      good = !length.empty() && error == std::errc{} && end_of_number == length.data() + length.size() && bits <= 32;
    }
    if (!good) throw std::runtime_error("not an address, block or source word: \"" + std::string(word) + "\"");
    const std::uint32_t mask = mask_of(bits);
    list.entries_.push_back({kind::block, address->value() & mask, mask});
  }
  if (list.entries_.empty()) throw std::runtime_error("names no source");
  return list;
}

bool source_list::contains(net::ipv4 source, const places& now) const {
  const std::uint32_t from = source.value();
  for (const entry& e : entries_) {
    switch (e.what) {
      case kind::block:
        if ((from & e.mask) == e.address) return true;
        break;
      case kind::loopback:
        if ((from & loopback_mask) == loopback_block) return true;
        break;
      case kind::lan:
        if (!now.address.is_any() && (from & now.mask.value()) == (now.address.value() & now.mask.value())) {
          return true;
        }
        break;
      case kind::management:
        if (!now.management.is_any() && source == now.management) return true;
        break;
    }
  }
  return false;
}

source_rules source_rules::from(const parameter_set& params) {
  source_rules rules;
  const auto one = [&](const char* name, std::optional<source_list>& into) {
    if (!params.contains(name)) return;
    try {
      into = source_list::parse(params.get_text(name));
    } catch (const std::runtime_error& failure) {
      throw std::runtime_error(std::string(name) + ": " + failure.what());
    }
  };
  one("COMMAND-ALLOW-READ", rules.read);
  one("COMMAND-ALLOW-SET", rules.set);
  one("COMMAND-ALLOW-SYSTEM", rules.system);
  return rules;
}

std::string refusal_text(net::ipv4 source) { return "Not permitted from " + source.to_string(); }

void source_gate::set_rules(source_rules rules) {
  const std::lock_guard lock(mutex_);
  rules_ = std::move(rules);
}

void source_gate::set_places(const source_list::places& now) {
  const std::lock_guard lock(mutex_);
  places_ = now;
}

bool source_gate::admits(command_class kind, net::ipv4 source, clock::time_point now) {
  {
    const std::lock_guard lock(mutex_);
    const std::optional<source_list>& rule = kind == command_class::read  ? rules_.read
                                             : kind == command_class::set ? rules_.set
                                                                          : rules_.system;
    if (!rule || rule->contains(source, places_)) return true;
    if (!worth_an_event(source, now)) return false;
  }
  // Written outside the lock: the event log may take its time.
  log_event(severity::warning, category::system,
            std::string("Refused ") + class_name(kind) + " command: " + refusal_text(source));
  return false;
}

bool source_gate::admits_code(std::uint16_t code, net::ipv4 source) {
  const std::optional<command_class> kind = class_of(code);
  return !kind || admits(*kind, source);
}

bool source_gate::worth_an_event(net::ipv4 source, clock::time_point now) {
  const auto found = last_event_.find(source.value());
  if (found != last_event_.end() && now - found->second < event_interval) return false;
  if (found == last_event_.end() && last_event_.size() >= remembered_sources) {
    // Forget those whose minute is over; if all are recent, the oldest.
    std::erase_if(last_event_, [&](const auto& e) { return now - e.second >= event_interval; });
    if (last_event_.size() >= remembered_sources) {
      auto oldest = last_event_.begin();
      for (auto i = last_event_.begin(); i != last_event_.end(); ++i) {
        if (i->second < oldest->second) oldest = i;
      }
      last_event_.erase(oldest);
    }
  }
  last_event_[source.value()] = now;
  return true;
}

source_gate& gate() {
  static source_gate& instance = *new source_gate;
  return instance;
}

}  // namespace kvnd::multicommand
