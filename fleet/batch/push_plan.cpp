#include "fleet/batch/push_plan.h"

namespace fleet {

push_plan plan_push(const configuration_set& target, const item_digests& installed, const std::string& config_state,
                    bool whole_asked) {
  push_plan plan;
  const auto whole = [&](std::string why) {
    plan.send = target.files;
    plan.whole = true;
    plan.why = std::move(why);
    return plan;
  };
  if (whole_asked) return whole("the whole set, as asked");
  if (config_state == "changed") return whole("changed by another tool: the whole set");
  if (config_state != "known" || installed.empty()) return whole("configuration not known: the whole set");
  for (const auto& f : target.files) {
    const auto it = installed.find(f.item);
    if (it == installed.end() || it->second != f.digest) plan.send.push_back(f);
  }
  plan.why = plan.send.empty() ? "already installed"
                               : "delta: " + std::to_string(plan.send.size()) + " of " +
                                     std::to_string(target.files.size()) + " items";
  return plan;
}

}  // namespace fleet
