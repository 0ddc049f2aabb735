/*
 * Answers the web page's requests: dispatch puts the session, role and CSRF checks in front of the
 * API handlers, login opens sessions, and live turns the feed into an endless response. The
 * implementation's constructor prepares directories, TLS and the routing table, start() binds
 * before it spawns the serving thread, and stop() unwinds the batches, the feed and the server in
 * that order. Server threads share the implementation object: store connections are leased from
 * its pool, the land text stays fixed after construction, and batch threads report their progress
 * through the feed.
 */
#include "fleet/web/web_server.h"

#include <sodium.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <regex>

#include "common/geo/coastline.h"
#include "common/net/address.h"
#include "fleet/web/land_layer.h"
#include "fleet/web/page_values.h"
#include "fleet/web/web_service.h"

namespace fleet::web {

namespace {

using nlohmann::json;

// session_cookie reads this name and the two Set-Cookie helpers write it, so they must agree. With
// another name, cookies that browsers already hold are no longer found and their users must log in
// again.
const char* const cookie_name = "tarv_session";
// How long an event stream waits before it says it is still there.
constexpr auto keep_alive = std::chrono::seconds(15);
// Requests at once: each open page holds one for its event stream.
constexpr std::size_t server_threads = 64;
// 67,108,864 bytes for a request's body; cpp-httplib refuses a larger one before a handler sees
// it.
constexpr std::size_t largest_upload = 64 * 1024 * 1024;

// Every answer: the page's own files only (no inline scripts, nothing from
// elsewhere: it works offline), never in a frame, no sniffing of types.
const httplib::Headers security_headers = {
    {"Content-Security-Policy",
     "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
     "media-src 'self' data:; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
};

void answer_error(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(json{{"error", text}}.dump(), "application/json");
}

// The blank line ends the event, and the id is what the browser sends back as Last-Event-ID. The
// data must be a single line, because a line break inside it would end the data field early.
std::string event_frame(const feed_message& m) {
  return "id: " + std::to_string(m.sequence) + "\nevent: " + m.event + "\ndata: " + m.data + "\n\n";
}

// The routes' common part: the session, the role, the CSRF token of a
// change; then the handler, its failures as answers.
void dispatch(web_server::implementation& app, const route& r, const httplib::Request& req, httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  try {
    const auto token = session_cookie(req);
    std::optional<session> who;
    // The lease ends with this block, so the connection is back in the pool before the handler
    // runs and a slow handler does not keep it.
    if (token) {
      auto s = app.stores().take();
      user_store users(*s);
      who = users.session_for(*token, wall_now());
    }
    // A missing cookie and a token without a session both leave who empty and get the same 401.
    // Past this point token is set too, since who is filled only when there was one.
    if (!who) throw request_error(401, "log in first");
    if (!allows(who->level, r.needs)) {
      throw request_error(403, std::string("this needs the ") + role_name(r.needs) + " role");
    }
    // GET is exempt from the token, so a route registered as get must not change anything.
    if (r.verb != method::get && !same_token(req.get_header_value("X-CSRF-Token"), who->csrf)) {
      throw request_error(403, "the request does not carry its CSRF token");
    }
    call c{req, res, app, *who, *token};
    r.handle(c);
  } catch (const request_error& e) {
    // The order of the catches matters: request_error and invalid_argument are both
    // std::exceptions, and the last clause placed first would turn each of them into a 500.
    answer_error(res, e.status(), e.what());
  } catch (const std::invalid_argument& e) {
    answer_error(res, 400, e.what());
  } catch (const std::exception& e) {
    std::cerr << "tarv-fleet: web: " << req.method << " " << req.path << ": " << e.what() << std::endl;
    answer_error(res, 500, e.what());
  }
}

void add_route(web_server::implementation& app, httplib::Server& http, const route& r) {
  const std::string pattern = std::string("/api/") + r.pattern;
  // The handler keeps references, not copies: the route must live as long as the server. That
  // holds for live's static route and is required of the table behind api_routes().
  auto handler = [&app, &r](const httplib::Request& req, httplib::Response& res) { dispatch(app, r, req, res); };
  switch (r.verb) {
    case method::get:
      http.Get(pattern, handler);
      break;
    case method::post:
      http.Post(pattern, handler);
      break;
    case method::remove:
      http.Delete(pattern, handler);
      break;
  }
}

// Logging in: the one request without a session. It must come as JSON,
// which a form of another site cannot send without the browser asking
// this server first (which it refuses): no login from elsewhere.
void login(web_server::implementation& app, const httplib::Request& req, httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  // A prefix test, so "application/json; charset=utf-8" passes as well.
  if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
    answer_error(res, 415, "log in with a JSON request");
    return;
  }
  // With exceptions off, malformed text gives a discarded value, which is no object and ends in
  // the 400 below. Login does not run inside dispatch, so nothing here would turn a parse
  // exception into that answer.
  const json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("name") || !body["name"].is_string() || !body.contains("password") ||
      !body["password"].is_string()) {
    answer_error(res, 400, "a name and a password, please");
    return;
  }
  auto s = app.stores().take();
  user_store users(*s);
  const auto who = users.check_password(body["name"].get<std::string>(), body["password"].get<std::string>());
  if (!who) {
    answer_error(res, 401, "wrong name or password");
    return;
  }
  const std::string token = users.open_session(who->name, wall_now());
  res.set_header("Set-Cookie", session_cookie_header(token, app.secure_cookies()));
  // The cookie is HttpOnly, so the page's script cannot read the token. It gets the CSRF token
  // derived from it here, to send as X-CSRF-Token with its changes.
  res.set_content(json{{"user", who->name}, {"role", role_name(who->level)}, {"csrf", csrf_token_for(token)}}.dump(),
                  "application/json");
}

// The live feed as server-sent events, from the message after the page's
// last (Last-Event-ID when the browser reconnects, ?after= on the first).
void live(web_server::implementation& app, const httplib::Request& req, httplib::Response& res) {
  std::uint64_t after = 0;
  try {
    // The header wins because a reconnecting browser repeats the original URL: its ?after= is
    // still the old position, and using it would replay messages already shown.
    const std::string last =
        req.has_header("Last-Event-ID") ? req.get_header_value("Last-Event-ID") : req.get_param_value("after");
    // Neither given means 0. Text that is no number, or one beyond 64 bits, makes stoull throw and
    // is answered with 400.
    after = last.empty() ? 0 : std::stoull(last);
  } catch (const std::exception&) {
    answer_error(res, 400, "after wants a message's number");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  // Asks nginx, when it is the proxy in front, not to hold events back in its buffer.
  res.set_header("X-Accel-Buffering", "no");
  // The provider runs again and again after live() has returned, so the position lives on the
  // heap, shared by the copies of the lambda.
  auto position = std::make_shared<std::uint64_t>(after);
  res.set_chunked_content_provider("text/event-stream", [&app, position](std::size_t, httplib::DataSink& sink) {
    if (app.feed().stopped()) return false;
    bool behind = false;
    const auto messages = app.feed().after(*position, keep_alive, behind);
    std::string text;
    // The resync carries data because browsers drop an event without any, and no id, so it leaves
    // the browser's last message number as it was.
    if (behind) text += "event: resync\ndata: {}\n\n";
    for (const auto& m : messages) {
      text += event_frame(m);
      *position = m.sequence;
    }
    // A line that starts with a colon is a comment to the browser. Writing it also shows whether
    // the connection is still open.
    if (text.empty()) text = ": still here\n\n";
    // The feed may have stopped during the wait, so it is asked again; false ends the response and
    // frees the server thread.
    return !app.feed().stopped() && sink.write(text.data(), text.size());
  });
}

}  // namespace

// --- helpers -------------------------------------------------------------------

std::int64_t wall_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string random_hex(std::size_t bytes) {
  // sodium_init gives 0 the first time and 1 when it was done before; only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("no random numbers");
  std::vector<unsigned char> random(bytes);
  randombytes_buf(random.data(), random.size());
  // sodium_bin2hex also writes a terminating zero: 16 bytes need room for 33 characters, and the
  // resize below leaves the 32 digits.
  std::string out(bytes * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), random.data(), random.size());
  out.resize(bytes * 2);
  return out;
}

std::optional<std::string> session_cookie(const httplib::Request& request) {
  const std::string header = request.get_header_value("Cookie");
  const std::string wanted = std::string(cookie_name) + "=";
  std::size_t at = 0;
  // Each round handles one name=value pair. In "a=1; tarv_session=ab" the first pair ends at 3,
  // the separators are skipped to 5, and the value is the 2 characters from 18. Comparing at the
  // start of a pair keeps a name that merely ends in tarv_session from matching. The first match
  // wins, and an empty value comes back as an empty string, not as nullopt.
  while (at < header.size()) {
    while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
    const std::size_t end = std::min(header.find(';', at), header.size());
    if (header.compare(at, wanted.size(), wanted) == 0)
      return header.substr(at + wanted.size(), end - at - wanted.size());
    at = end;
  }
  return std::nullopt;
}

std::string session_cookie_header(const std::string& token, bool secure) {
  return std::string(cookie_name) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

// Name and path must equal those of session_cookie_header, or the browser would keep the old
// cookie; Max-Age=0 makes it drop the one it has.
std::string ended_cookie_header(bool secure) {
  return std::string(cookie_name) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

// The lock covers just the idle list; a new store is opened outside it, so other threads need not
// wait for that. The pool has no upper limit and keeps what it opened: it grows to the largest
// number of leases held at once.
store_pool::lease store_pool::take() {
  {
    const std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto s = std::move(idle_.back());
      idle_.pop_back();
      return lease(*this, std::move(s));
    }
  }
  return lease(*this, std::make_unique<store>(location_));
}

void store_pool::give_back(std::unique_ptr<store> s) {
  if (!s) return;
  const std::lock_guard lock(mutex_);
  idle_.push_back(std::move(s));
}

nlohmann::json call::body() const {
  json j = json::parse(request.body, nullptr, false);
  if (!j.is_object()) throw request_error(400, "the request wants a JSON object");
  return j;
}

void call::reply(const nlohmann::json& value, int status) {
  response.status = status;
  response.set_content(value.dump(), "application/json");
}

void parse_listen_address(const std::string& text, web_settings& settings) {
  const auto colon = text.rfind(':');
  std::string address = colon == std::string::npos ? text : text.substr(0, colon);
  if (address.empty()) address = "127.0.0.1";
  if (!net::ipv4::parse(address)) throw std::invalid_argument("\"" + text + "\" is not ADDRESS:PORT");
  int port = 8080;
  if (colon != std::string::npos) {
    std::size_t used = 0;
    try {
      port = std::stoi(text.substr(colon + 1), &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != text.size() - colon - 1 || port < 0 || port > 65535) {
      throw std::invalid_argument("\"" + text + "\": the port is a number up to 65535");
    }
  }
  settings.address = address;
  settings.port = port;
}

// --- the server ------------------------------------------------------------------

web_server::implementation::implementation(std::string store_location, web_settings settings)
    : location_(std::move(store_location)),
      settings_(std::move(settings)),
      stores_(location_),
      feed_(location_, settings_.live_interval) {
  // set_mount_point reports a missing directory just by its return value, which is not looked at
  // below, so the check is made here.
  for (const std::string* dir : {&settings_.page_dir, &settings_.leaflet_dir}) {
    if (!std::filesystem::is_directory(*dir)) throw std::runtime_error("web page: no directory " + *dir);
  }
  land_ = land_json(land_rings(kvnd::geo::read_coastline(settings_.coastline))).dump();
  std::filesystem::create_directories(settings_.files_dir);
  // One of the two is enough to ask for TLS, so that half a pair is an error instead of a quiet
  // fall back to plain HTTP.
  tls_ = !settings_.certificate.empty() || !settings_.key.empty();
  if (tls_) {
    if (settings_.certificate.empty() || settings_.key.empty()) {
      throw std::runtime_error("TLS wants both a certificate and its key");
    }
    auto secure = std::make_unique<httplib::SSLServer>(settings_.certificate.c_str(), settings_.key.c_str());
    if (!secure->is_valid()) {
      throw std::runtime_error("cannot serve TLS with " + settings_.certificate + " and " + settings_.key);
    }
    http_ = std::move(secure);
  } else {
    http_ = std::make_unique<httplib::Server>();
  }
  httplib::Server& http = *http_;
  // cpp-httplib takes ownership of the queue and deletes it, hence the bare new.
  http.new_task_queue = [] { return new httplib::ThreadPool(server_threads); };
  http.set_default_headers(security_headers);
  http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    // cpp-httplib compresses with brotli at its slowest quality when the
    // browser takes it: a second and a half for the land alone. gzip is
    // fifty times faster for a little more bytes, so the request's offer
    // of brotli is taken back before the answer is made.
    if (req.has_header("Accept-Encoding")) {
      std::string offered = req.get_header_value("Accept-Encoding");
      // Static, so it is compiled once. "gzip, deflate, br, zstd" becomes "gzip, deflate, zstd":
      // the match takes the comma before br and its q-value, while the lookahead leaves the next
      // comma to the entry that follows.
      static const std::regex brotli(R"((^|,)\s*br\s*(;[^,]*)?(?=,|$))");
      offered = std::regex_replace(offered, brotli, "");
      auto& headers = const_cast<httplib::Request&>(req).headers;
      // The headers are a multimap: without the erase, the new value would stand beside the old
      // one.
      headers.erase("Accept-Encoding");
      headers.emplace("Accept-Encoding", offered);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http.set_payload_max_length(largest_upload);
  // Registered directly, because dispatch would answer 401 to a request that has no session yet.
  http.Post("/api/login", [this](const httplib::Request& req, httplib::Response& res) { login(*this, req, res); });
  static const route live_route{method::get, "live", role::viewer, [](call& c) { live(c.app, c.request, c.response); }};
  add_route(*this, http, live_route);
  for (const route& r : api_routes()) add_route(*this, http, r);
  // Mount points are tried in the order they are added, so /leaflet has to come before the "/"
  // that matches every path. These files do not pass through dispatch.
  http.set_mount_point("/leaflet", settings_.leaflet_dir);
  http.set_mount_point("/", settings_.page_dir);
}

// A std::thread destroyed while still joinable ends the process, so the threads are joined here
// even when the owner never called stop().
web_server::implementation::~implementation() { stop(); }

void web_server::implementation::start() {
  feed_.start();
  const std::string& host = settings_.address;
  // Binding happens on the caller's thread, so a failure reaches the caller as an exception and
  // port() is right once start() returns. Both branches report failure as -1.
  if (settings_.port == 0) {
    port_ = http_->bind_to_any_port(host);
  } else {
    port_ = http_->bind_to_port(host, settings_.port) ? settings_.port : -1;
  }
  if (port_ <= 0) {
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(settings_.port));
  }
  serving_ = std::thread([this] { http_->listen_after_bind(); });
}

void web_server::implementation::stop() {
  stopping_batches_ = true;
  // Before the server's own stop: an open event stream may be waiting in the feed, and its thread
  // has to finish before the join below can return.
  feed_.stop();
  if (serving_.joinable()) {
    http_->stop();
    serving_.join();
  }
  // The server's threads are done by now, so no request can add a batch behind this loop. Batch
  // threads do not take this mutex, so joining them while holding it cannot deadlock.
  const std::lock_guard lock(batches_mutex_);
  for (auto& b : batches_) b.thread.join();
  batches_.clear();
}

void web_server::implementation::run_batch(std::int64_t batch_id) {
  const std::lock_guard lock(batches_mutex_);
  // Finished threads are collected whenever a new batch starts. The flag is set as a thread's last
  // step, so these joins hardly wait.
  batches_.remove_if([](batch_thread& b) {
    if (!*b.finished) return false;
    b.thread.join();
    return true;
  });
  // Shared by the thread and its list entry, so the flag outlives whichever lets go first. It is
  // set after a failed batch too, since the catch comes before it; an exception that left the
  // thread would end the process.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  batches_.push_back({std::thread([this, batch_id, finished] {
                        try {
                          batch_runner runner(location_, settings_.timing,
                                              [this](const job_event& e) { feed_.job_progress(e); });
                          runner.run_batch(batch_id, stopping_batches_);
                        } catch (const std::exception& e) {
                          std::cerr << "tarv-fleet: web: batch " << batch_id << ": " << e.what() << std::endl;
                        }
                        *finished = true;
                      }),
                      finished});
}

web_server::web_server(std::string store_location, web_settings settings)
    : impl_(std::make_unique<implementation>(std::move(store_location), std::move(settings))) {}

// Defined here because deleting through the unique_ptr needs the complete implementation type,
// which the public header only declares.
web_server::~web_server() = default;

void web_server::start() { impl_->start(); }
void web_server::stop() { impl_->stop(); }
int web_server::port() const { return impl_->port(); }

std::string web_server::url() const {
  // The bound port, not the configured one: with port 0 in the settings the address is useful only
  // after start().
  return std::string(impl_->tls() ? "https" : "http") + "://" + impl_->settings().address + ":" +
         std::to_string(impl_->port()) + "/";
}

}  // namespace fleet::web
