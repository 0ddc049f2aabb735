// The API's router table: each handler reads its request into values, calls
// the core (or the user store), and answers with the value's JSON. What they
// share (session, role, CSRF, failures) is the dispatcher's (web_server.cpp).

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/ahead/ahead_report.h"
#include "editor/transfer/compliance.h"
#include "fleet/collector/schedule.h"
#include "fleet/core/core_json.h"
#include "fleet/core/fleet_core.h"
#include "fleet/protocol/command_client.h"
#include "fleet/protocol/unit_codes.h"
#include "fleet/web/page_values.h"
#include "fleet/web/web_service.h"

namespace fleet::web {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// --- reading requests ------------------------------------------------------------

std::string text_field(const json& body, const char* name) {
  // operator[] on a const json needs the key to exist, so contains must come first. A missing or
  // null field reads as empty text; a number or an object is refused.
  if (!body.contains(name) || body[name].is_null()) return {};
  if (!body[name].is_string()) throw request_error(400, std::string(name) + " wants a text");
  return body[name].get<std::string>();
}

std::int64_t number_of(const std::string& text, const char* what) {
  std::size_t used = 0;
  std::int64_t n = 0;
  try {
    n = std::stoll(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // stoll stops at the first character that does not fit, so "12x" uses 2 of 3 characters and is
  // refused. Empty text and numbers beyond 64 bits throw above and end here with used at 0. A sign
  // is accepted, so callers clamp where the range matters.
  if (used == 0 || used != text.size()) throw request_error(400, std::string(what) + " wants a whole number");
  return n;
}

// The units a batch or an export is for: a group and/or names.
core::target target_of(const std::string& group, const std::string& names) {
  core::target t;
  if (!group.empty()) t.group = group;
  std::istringstream in(names);
  for (std::string name; std::getline(in, name, ',');) {
    if (!name.empty()) t.units.push_back(name);
  }
  // Empty names were dropped, so "a,,b," gives a and b, while "," gives none. Naming nothing is an
  // error and does not stand for the whole fleet.
  if (!t.group && t.units.empty()) throw request_error(400, "choose a group or units");
  return t;
}

// Joins the JSON array into the comma-separated form that the overload above splits again, so both
// kinds of request keep the same rules. Entries that are not texts are passed over, and the
// trailing comma adds no name.
core::target target_of(const json& body) {
  std::string names;
  if (body.contains("units") && body["units"].is_array()) {
    for (const auto& n : body["units"]) {
      if (n.is_string()) names += n.get<std::string>() + ",";
    }
  }
  return target_of(text_field(body, "group"), names);
}

std::int64_t time_of(const std::string& text, const char* what) {
  const auto t = editor::parse_utc_time(text);
  if (!t) throw request_error(400, std::string(what) + ": not a time: \"" + text + "\"");
  return *t;
}

// In httplib's multipart requests the plain fields count as files too. A field that was not sent
// reads like one left blank.
std::string form_field(const httplib::Request& req, const char* name) {
  return req.has_file(name) ? req.get_file_value(name).content : std::string();
}

// A file the web server wrote below its directory `area`; request_error 404
// for anything else.
fs::path file_below(const fs::path& area, const fs::path& file) {
  // weakly_canonical resolves links and ".." even when the last parts of the path do not exist, so
  // the comparison sees where the path really leads.
  const fs::path root = fs::weakly_canonical(area);
  const fs::path full = fs::weakly_canonical(file);
  // Compares whole path components, so a root of /x/fetch does not match /x/fetch2. Reaching the
  // root's end means that the file lies below it.
  const auto [end, _] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
  if (end != root.end() || !fs::is_regular_file(full)) throw request_error(404, "no such file");
  return full;
}

// Reads the whole file into memory before answering. download_name goes into the quoted header as
// it stands, so callers build it from a unit name that passed need_unit_name and an ending fixed
// by the route.
void send_file(call& c, const fs::path& file, const std::string& type, const std::string& download_name) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw request_error(404, "no such file");
  std::ostringstream content;
  content << in.rdbuf();
  c.response.set_content(content.str(), type);
  c.response.set_header("Content-Disposition", "attachment; filename=\"" + download_name + "\"");
}

// A name of the wrong form gets the same 404 as a unit that does not exist. The download handlers
// call this before the name becomes part of a path.
void need_unit_name(const std::string& name) {
  if (!core::valid_unit_name(name)) throw request_error(404, "no unit named " + name);
}

// --- watching ----------------------------------------------------------------------

void session_info(call& c) { c.reply({{"user", c.who.user}, {"role", role_name(c.who.level)}, {"csrf", c.who.csrf}}); }

// Deleting the row makes the token useless on the server, and the header ends the cookie in the
// browser; one does not do the other's work.
void logout(call& c) {
  auto s = c.app.stores().take();
  user_store(*s).close_session(c.token);
  c.response.set_header("Set-Cookie", ended_cookie_header(c.app.secure_cookies()));
  c.reply({{"ended", true}});
}

// The snapshot is JSON text already, so it is sent as it is and takes no store from
// c.app.stores().
void fleet_rows(call& c) { c.response.set_content(c.app.feed().snapshot(), "application/json"); }

void land(call& c) {
  // The browser may keep the coastline for a day (86400 seconds); "private" keeps it out of shared
  // caches.
  c.response.set_header("Cache-Control", "private, max-age=86400");
  c.response.set_content(c.app.land(), "application/json");
}

void unit_view(call& c) {
  const std::string name = c.part(1);
  need_unit_name(name);
  auto s = c.app.stores().take();
  core::unit_detail d;
  // A well-formed name can still be unknown; the core reports that with std::invalid_argument,
  // which becomes a 404 here.
  try {
    d = core::unit_details(*s, name, wall_now());
  } catch (const std::invalid_argument& e) {
    throw request_error(404, e.what());
  }
  c.reply(d);
}

// What the unit expects next (its look-ahead), asked of the unit on the
// spot, at most two attempts of its link's wait: {"present": false} from a
// unit that does not know the command, does not answer or is unknown by
// address; otherwise the report as the unit's own tools show it.
void unit_ahead(call& c) {
  const std::string name = c.part(1);
  need_unit_name(name);
  std::optional<unit_entry> unit;
  {
    // The inner block gives the store back before the unit is asked, since the wait for a slow
    // link could otherwise keep it from other requests.
    auto s = c.app.stores().take();
    unit = s->unit_named(name);
  }
  if (!unit) throw request_error(404, "no unit named " + name);
  // The answer for every way this can fail: an address that does not parse, no reply, no result
  // for the code, or a report that cannot be read.
  json answer{{"present", false}};
  const std::optional<net::ipv4> address = net::ipv4::parse(unit->address);
  if (address) {
    protocol::retry_policy policy = collector::policy_for(c.app.settings().timing, unit->link);
    // Only lowers the count: a policy of 5 attempts becomes 2, one of 1 stays 1. The page is
    // waiting for this answer.
    policy.attempts = std::min(policy.attempts, 2U);
    const protocol::command ask[] = {{protocol::read_look_ahead, {}}};
    if (const std::optional<protocol::reply> r = protocol::call(*address, ask, policy)) {
      for (const protocol::result& one : r->results) {
        if (one.code != protocol::read_look_ahead) continue;
        try {
          io::packet::input_stream in = protocol::after_status(one);
          const kvnd::ahead::report report = kvnd::ahead::read_report(in);
          json lines = json::array();
          std::istringstream text(kvnd::ahead::format_text(report));
          for (std::string line; std::getline(text, line);) {
            if (!line.empty()) lines.push_back(line);
          }
          // Assigned last, once the report has been read and its text made, so an exception on the
          // way leaves "present" false and no half-filled answer.
          answer = {{"present", true}, {"lines", lines}, {"report", json::parse(kvnd::ahead::format_json(report))}};
        } catch (const std::exception&) {
          // An older unit answers the code as unsupported: no look-ahead.
        }
      }
    }
  }
  c.reply(answer);
}

void beam(call& c) {
  // The route lets only digits through, so what number_of can still refuse here is a number too
  // large for 64 bits.
  const std::int64_t area = number_of(c.part(1), "the area");
  std::optional<std::string> unit;
  if (c.request.has_param("unit")) unit = c.request.get_param_value("unit");
  auto s = c.app.stores().take();
  c.reply(beam_bounds(*s, area, unit));
}

void alarm_list(call& c) {
  std::optional<std::string> unit;
  if (c.request.has_param("unit")) unit = c.request.get_param_value("unit");
  auto s = c.app.stores().take();
  // The flag is true unless the request says all=1; a missing parameter reads as empty text and
  // leaves it true.
  c.reply(core::alarms(*s, c.request.get_param_value("all") != "1", unit));
}

void acknowledge(call& c) {
  const std::int64_t id = number_of(c.part(1), "the alarm");
  auto s = c.app.stores().take();
  // The name passed on is that of the session's user, not one taken from the request.
  const core::acknowledge_result r = core::acknowledge(*s, id, c.who.user, wall_now());
  if (!r.acknowledged) throw request_error(409, "no open alarm " + std::to_string(id) + " waits for acknowledgement");
  c.reply(r);
}

void event_list(call& c) {
  core::event_request r;
  if (c.request.has_param("unit")) r.unit = c.request.get_param_value("unit");
  if (c.request.has_param("count")) {
    // Clamped while still signed, then cast: -5 becomes 1 rather than a huge unsigned number, and
    // 5000 becomes 1000.
    r.count = static_cast<std::size_t>(
        std::clamp<std::int64_t>(number_of(c.request.get_param_value("count"), "count"), 1, 1000));
  }
  auto s = c.app.stores().take();
  c.reply(core::events(*s, r));
}

void group_list(call& c) {
  auto s = c.app.stores().take();
  // Groups are gathered from the units, so one without units does not appear; the map puts them in
  // order of name.
  std::map<std::string, std::vector<std::string>> groups;
  for (const auto& u : s->units()) groups[u.group].push_back(u.name);
  json out = json::array();
  for (const auto& [group, units] : groups) out.push_back({{"group", group}, {"units", units}});
  c.reply(out);
}

// --- batches -----------------------------------------------------------------------

void batch_list(call& c) {
  auto s = c.app.stores().take();
  json out = json::array();
  for (const auto& b : core::batches(*s, 20)) {
    json j = core::report(*s, b.id);
    // The list leaves out the part for each unit; batch_view answers with the full report.
    j.erase("units");
    out.push_back(std::move(j));
  }
  c.reply(out);
}

void batch_view(call& c) {
  auto s = c.app.stores().take();
  try {
    c.reply(core::report(*s, number_of(c.part(1), "the batch")));
  } catch (const std::invalid_argument& e) {
    throw request_error(404, e.what());
  }
}

// Takes a function for reading fields, so that push can pass its form and fetch its JSON body. An
// empty field keeps the default of batch_options. A number out of range is moved to the nearest
// limit (parallel 500 becomes 64), while text that is not a number is a 400.
batch_options options_of(const std::function<std::string(const char*)>& field) {
  batch_options o;
  if (const auto v = field("parallel"); !v.empty())
    o.parallel = static_cast<std::size_t>(std::clamp<std::int64_t>(number_of(v, "parallel"), 1, 64));
  if (const auto v = field("attempts"); !v.empty())
    o.attempts = std::clamp<std::int64_t>(number_of(v, "attempts"), 1, 100);
  if (const auto v = field("retry_delay"); !v.empty())
    o.retry_delay_s = std::clamp<std::int64_t>(number_of(v, "retry_delay"), 0, 86400);
  // Only the text "1" counts as yes; a JSON number 1 also arrives as "1" through fetch's reader.
  o.whole = field("whole") == "1";
  return o;
}

// A document from the page (multipart form: the file as "document"),
// checked, then pushed to its units by this process.
void push(call& c) {
  if (!c.request.is_multipart_form_data() || !c.request.has_file("document")) {
    throw request_error(400, "choose a configuration document");
  }
  const httplib::MultipartFormData document = c.request.get_file_value("document");
  if (document.content.empty()) throw request_error(400, "the document is empty");
  const auto field = [&](const char* name) { return form_field(c.request, name); };
  core::push_request request;
  request.which = target_of(field("group"), field("units"));
  request.options = options_of(field);
  request.ignore_findings = field("ignore_findings") == "1";
  request.run_here = true;
  const fs::path uploads = fs::path(c.app.settings().files_dir) / "uploads";
  fs::create_directories(uploads);
  // A random name keeps uploads from overwriting each other, and the file name sent by the page
  // plays no part in the path.
  const fs::path saved = uploads / (random_hex(8) + ".tarv-config");
  {
    // The inner block closes the file, and so writes out its buffer, before the path is handed to
    // create_push.
    std::ofstream out(saved, std::ios::binary);
    out.write(document.content.data(), static_cast<std::streamsize>(document.content.size()));
    if (!out) throw std::runtime_error("cannot keep the uploaded document");
  }
  request.document = saved.string();
  auto s = c.app.stores().take();
  core::push_created created;
  try {
    // Whatever the failure, no batch refers to the upload, so it is deleted before the exception
    // goes on.
    created = core::create_push(*s, request, wall_now());
  } catch (...) {
    fs::remove(saved);
    throw;
  }
  // The core made no batch: the upload goes, and the page gets the core's result with status 422.
  // When there is a batch the file stays, since the request named it by path.
  if (!created.batch_id) {
    fs::remove(saved);
    c.reply(created, 422);
    return;
  }
  c.app.run_batch(*created.batch_id);
  c.reply(created);
}

void fetch(call& c) {
  const json body = c.body();
  core::fetch_request request;
  request.which = target_of(body);
  // Turns each value into the text that options_of expects, so {"parallel": 8} and {"parallel":
  // "8"} mean the same. contains comes first because body is const.
  request.options = options_of([&](const char* name) {
    return body.contains(name) ? (body[name].is_string() ? body[name].get<std::string>() : body[name].dump())
                               : std::string();
  });
  // Each fetch gets its own directory, so logs of the same unit from two fetches do not mix. It
  // must lie below "fetch", the only place fetched_log serves from.
  request.directory = (fs::path(c.app.settings().files_dir) / "fetch" / random_hex(8)).string();
  request.run_here = true;
  auto s = c.app.stores().take();
  const std::int64_t id = core::create_fetch(*s, request, wall_now());
  c.app.run_batch(id);
  c.reply({{"batch", id}});
}

void fetched_log(call& c) {
  const std::string unit = c.part(2);
  need_unit_name(unit);
  auto s = c.app.stores().take();
  const auto b = s->batch(number_of(c.part(1), "the batch"));
  // For a fetch, document holds the directory of its logs, which the path below relies on; another
  // kind of batch is refused.
  if (!b || b->kind != batch_kind::fetch) throw request_error(404, "no such fetch");
  // The route admits only "events" and "track" here, so the file name is one of two.
  const std::string file = c.part(3) + ".csv";
  send_file(c, file_below(fs::path(c.app.settings().files_dir) / "fetch", fs::path(b->document) / unit / file),
            "text/csv", unit + "-" + file);
}

void compliance(call& c) {
  const json body = c.body();
  const core::target which = target_of(body);
  const std::int64_t from = time_of(text_field(body, "from"), "from");
  const std::int64_t to = time_of(text_field(body, "to"), "to");
  // The id becomes a path component and part of the links, and must fit the [0-9a-f]{16} in the
  // route of compliance_file, or the files could not be downloaded.
  const std::string id = random_hex(8);
  const fs::path dir = fs::path(c.app.settings().files_dir) / "compliance" / id;
  auto s = c.app.stores().take();
  json files = json::array();
  for (const core::compliance_file& f : core::export_compliance(*s, which, from, to, dir.string())) {
    json j = f;
    // These links must keep the shape of the compliance_file route: id, unit, then csv or kml.
    // They are relative, without a leading slash.
    j["csv"] = "api/compliance/" + id + "/" + f.unit + ".csv";
    j["kml"] = "api/compliance/" + id + "/" + f.unit + ".kml";
    files.push_back(std::move(j));
  }
  c.reply({{"export", id}, {"files", files}});
}

void compliance_file(call& c) {
  const std::string unit = c.part(2);
  need_unit_name(unit);
  const std::string name = unit + "." + c.part(3);
  const fs::path area = fs::path(c.app.settings().files_dir) / "compliance";
  // The route admits only csv and kml, so anything but csv is kml here. file_below checks the
  // finished path, with the id and the unit's name in it.
  send_file(c, file_below(area, area / c.part(1) / name),
            c.part(3) == "csv" ? "text/csv" : "application/vnd.google-earth.kml+xml", name);
}

// --- users -------------------------------------------------------------------------

role role_of(const std::string& text) {
  // Stricter than reading from the store, where an unknown role counts as viewer: here it is an
  // error, so a misspelt role is not saved as something else.
  const auto r = parse_role(text);
  if (!r) throw request_error(400, "a role is viewer, operator or admin");
  return *r;
}

void user_list(call& c) {
  auto s = c.app.stores().take();
  json out = json::array();
  for (const auto& u : user_store(*s).users()) {
    out.push_back({{"name", u.name}, {"role", role_name(u.level)}, {"created", u.created}});
  }
  c.reply(out);
}

void user_add(call& c) {
  const json body = c.body();
  auto s = c.app.stores().take();
  // A missing role reads as empty text, which role_of refuses before add runs, so nothing is
  // stored.
  user_store(*s).add(text_field(body, "name"), role_of(text_field(body, "role")), text_field(body, "password"),
                     wall_now());
  c.reply({{"added", text_field(body, "name")}}, 201);
}

void user_change(call& c) {
  const std::string name = c.part(1);
  const json body = c.body();
  // Refused even when the role sent is the one they have. Their own password may still be changed
  // here.
  if (name == c.who.user && body.contains("role")) throw request_error(409, "an administrator keeps their own role");
  auto s = c.app.stores().take();
  user_store users(*s);
  if (body.contains("role")) users.set_role(name, role_of(text_field(body, "role")));
  // set_password ends the sessions of that user, so administrators who change their own password
  // must log in again.
  if (body.contains("password")) users.set_password(name, text_field(body, "password"));
  c.reply({{"changed", name}});
}

void user_remove(call& c) {
  const std::string name = c.part(1);
  // Together with the rule on roles in user_change, this leaves the administrator who makes the
  // request in place.
  if (name == c.who.user) throw request_error(409, "an administrator does not remove themselves");
  auto s = c.app.stores().take();
  if (!user_store(*s).remove(name)) throw request_error(404, "no user named " + name);
  c.reply({{"removed", name}});
}

}  // namespace

// Each entry ties a method and a path pattern to the least role it needs and to its handler. The
// groups in a pattern are what the handler reads with c.part(1), c.part(2) and so on, so adding or
// moving a group means changing the handler too. Since [^/]+ cannot cross a slash, units/x/ahead
// does not fit the pattern of unit_view. The table is built once, at the first call.
const std::vector<route>& api_routes() {
  static const std::vector<route> table = {
      {method::get, "session", role::viewer, session_info},
      {method::post, "logout", role::viewer, logout},
      {method::get, "fleet", role::viewer, fleet_rows},
      {method::get, "land", role::viewer, land},
      {method::get, R"(units/([^/]+))", role::viewer, unit_view},
      {method::get, R"(units/([^/]+)/ahead)", role::viewer, unit_ahead},
      {method::get, R"(beams/(\d+))", role::viewer, beam},
      {method::get, "alarms", role::viewer, alarm_list},
      {method::post, R"(alarms/(\d+)/acknowledge)", role::operator_, acknowledge},
      {method::get, "events", role::viewer, event_list},
      {method::get, "groups", role::viewer, group_list},
      {method::get, "batches", role::viewer, batch_list},
      {method::get, R"(batches/(\d+))", role::viewer, batch_view},
      {method::post, "push", role::operator_, push},
      {method::post, "fetch", role::operator_, fetch},
      {method::get, R"(batches/(\d+)/logs/([^/]+)/(events|track)\.csv)", role::operator_, fetched_log},
      {method::post, "compliance", role::operator_, compliance},
      {method::get, R"(compliance/([0-9a-f]{16})/([^/]+)\.(csv|kml))", role::operator_, compliance_file},
      {method::get, "users", role::admin, user_list},
      {method::post, "users", role::admin, user_add},
      {method::post, R"(users/([^/]+))", role::admin, user_change},
      {method::remove, R"(users/([^/]+))", role::admin, user_remove},
  };
  return table;
}

}  // namespace fleet::web
