#pragma once
// The unit's command codes and ports the fleet uses, from the protocol's
// catalogue: every exchange of the fleet with a unit goes through the unit's
// existing protocols, and these are all the parts of them it needs.

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/mcmd/reply_status.h"

namespace fleet::protocol {

using kvnd::multicommand::command_port;
// Registration and status messages of the units arrive at this UDP port of
// their management system.
using kvnd::multicommand::management_port;

using kvnd::multicommand::code::list_service_areas;
using kvnd::multicommand::code::list_service_bounds;
using kvnd::multicommand::code::read_decision_records;
using kvnd::multicommand::code::read_events;
using kvnd::multicommand::code::read_look_ahead;
using kvnd::multicommand::code::read_tracking_records;
using kvnd::multicommand::code::registration_acknowledgement;
using kvnd::multicommand::code::status_report;
using kvnd::multicommand::code::status_text;
using kvnd::multicommand::code::version;
using kvnd::multicommand::code::version_level;

}  // namespace fleet::protocol
