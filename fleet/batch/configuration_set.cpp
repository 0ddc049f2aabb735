#include "fleet/batch/configuration_set.h"

#include "editor/document/geo_records.h"
#include "editor/document/tarv_document.h"
#include "editor/transfer/configuration_source.h"
#include "editor/transfer/configuration_transfer.h"
#include "fleet/config/config_view.h"
#include "fleet/config/digest.h"

namespace fleet {

namespace {

// What the unit's service area table (0xCE) and bounds lists (0xD1) will
// say once it holds the document's files.
config_view view_of(editor::tarv_document& document) {
  config_view view;
  for (const editor::service_area_row& row : document.read_service_areas()) {
    protocol::area_record a;
    // The table file carries each number as a signed 32-bit decimal; the
    // unit reads back the same 32 bits.
    a.id = static_cast<std::uint32_t>(row.id);
    a.frequency = static_cast<std::uint32_t>(row.frequency);
    a.bandwidth = static_cast<std::uint32_t>(row.bandwidth);
    a.orbital_position = static_cast<std::int32_t>(row.position);
    a.polarization = static_cast<std::int32_t>(row.polarization);
    a.description = row.description;
    a.options = row.options;
    a.frequency_band = static_cast<std::int32_t>(row.freqbands);
    view.areas.push_back(a);
    if (!document.has_service_bounds(row.id)) continue;
    for (const auto& bound : editor::decode_service_bounds(document.get_service_bounds(row.id))) {
      view.bounds[a.id].push_back({bound.id, bound.name});
    }
  }
  return view;
}

// Opens the configuration for as long as the object lives.
class opened {
 public:
  explicit opened(const std::string& where) { editor::open_configuration(document, where); }
  ~opened() { editor::drop_new_document(document); }
  opened(const opened&) = delete;
  opened& operator=(const opened&) = delete;
  editor::tarv_document document;
};

}  // namespace

item_digests configuration_set::digests() const {
  item_digests out;
  for (const auto& f : files) out.emplace(f.item, f.digest);
  return out;
}

configuration_set configuration_of(std::vector<batch_file> files, std::string view) {
  configuration_set set;
  set.files = std::move(files);
  set.digest = set_digest(set.digests());
  set.view = std::move(view);
  return set;
}

configuration_set load_configuration(const std::string& where) {
  opened config(where);
  std::vector<batch_file> files;
  for (auto& [name, content] : editor::configuration_file_contents(config.document)) {
    batch_file f;
    f.item = name;
    f.digest = sha256_hex(content);
    f.content = std::move(content);
    files.push_back(std::move(f));
  }
  return configuration_of(std::move(files), view_digest(view_of(config.document)));
}

std::vector<editor::lint::finding> lint_configuration(const std::string& where, const editor::lint::settings& checks) {
  opened config(where);
  return editor::lint::check_configuration(config.document, checks);
}

}  // namespace fleet
