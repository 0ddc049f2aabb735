#pragma once
// The exchange between snmpd and a "pass_persist" program: "PING" is
// answered "PONG"; "get" and "getnext", each followed by an OID line, are
// answered with the object's OID, type and value lines or "NONE"; "set"
// followed by an OID line and a "TYPE VALUE" line (a string value in double
// quotes) is answered "DONE" or an error word.

#include <istream>
#include <ostream>

#include "tools/sim/acu/slb/slb_objects.h"
#include "tools/sim/acu/transcript.h"

namespace tarv::sim {

// Serves requests from in until it ends. Writes "get OID", "getnext OID"
// and "set OID VALUE" lines to log.
void serve_pass_persist(std::istream& in, std::ostream& out, slb_objects& objects, transcript& log);

}  // namespace tarv::sim
