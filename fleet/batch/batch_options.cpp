#include "fleet/batch/batch_options.h"

#include <nlohmann/json.hpp>

namespace fleet {

std::string batch_options::to_text() const {
  return nlohmann::json{{"parallel", parallel},
                        {"attempts", attempts},
                        {"retry_delay", retry_delay_s},
                        {"whole", whole},
                        {"wan_rate", wan_rate}}
      .dump();
}

batch_options batch_options::from_text(const std::string& text) {
  batch_options o;
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return o;
  try {
    o.parallel = std::max<std::size_t>(1, j.value("parallel", o.parallel));
    o.attempts = std::max<std::int64_t>(1, j.value("attempts", o.attempts));
    o.retry_delay_s = j.value("retry_delay", o.retry_delay_s);
    o.whole = j.value("whole", o.whole);
    o.wan_rate = j.value("wan_rate", o.wan_rate);
  } catch (const nlohmann::json::exception&) {
    return batch_options{};
  }
  return o;
}

}  // namespace fleet
