#include "tools/sim/modem/modem_model.h"

#include <stdexcept>
#include <string>

namespace modem_sim {

model parse_model(std::string_view text) {
  if (text == "MDX30") return model::mdx30;
  if (text == "MDX50") return model::mdx50;
  if (text == "MDX80") return model::mdx80;
  throw std::runtime_error("unknown modem model: " + std::string(text));
}

std::size_t status_length(model m) {
  switch (m) {
    case model::mdx30:
      return 30;
    case model::mdx50:
      return 26;
    case model::mdx80:
      return 45;
  }
  // Every model returns above, so only a value outside the enumeration gets here.
  return 0;
}

std::string_view area_key(model m) { return m == model::mdx30 ? "SAT_ID#0" : "SERVICE_AREA_ID#0"; }

}  // namespace modem_sim
