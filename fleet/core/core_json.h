#pragma once
// The core's values as JSON (nlohmann), for --json and for a web front:
// positions and headings in degrees, times in seconds since 1970 UTC,
// absent values as null.

#include <nlohmann/json.hpp>

#include "fleet/core/fleet_core.h"

namespace fleet {

void to_json(nlohmann::json& j, const unit_entry& u);
void to_json(nlohmann::json& j, const unit_state& s);
void to_json(nlohmann::json& j, const alarm_record& a);
void to_json(nlohmann::json& j, const event_row& e);
void to_json(nlohmann::json& j, const decision_row& d);
void to_json(nlohmann::json& j, const batch_record& b);
void to_json(nlohmann::json& j, const unit_job& job);

namespace core {

void to_json(nlohmann::json& j, const unit_summary& u);
void to_json(nlohmann::json& j, const fleet_status& s);
void to_json(nlohmann::json& j, const alarm_view& a);
void to_json(nlohmann::json& j, const acknowledge_result& r);
void to_json(nlohmann::json& j, const event_view& e);
void to_json(nlohmann::json& j, const unit_detail& d);
void to_json(nlohmann::json& j, const import_result& r);
void to_json(nlohmann::json& j, const scan_result& r);
void to_json(nlohmann::json& j, const push_created& p);
void to_json(nlohmann::json& j, const job_view& v);
void to_json(nlohmann::json& j, const batch_report& r);
void to_json(nlohmann::json& j, const compliance_file& f);

}  // namespace core
}  // namespace fleet
