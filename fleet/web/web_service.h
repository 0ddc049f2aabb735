#pragma once
// Inside the web server: what its routes share (the store connections, the
// live feed, the batches it runs, the cached land) and the router table's
// types. Not for use outside fleet/web.

#include <httplib.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fleet/store/store.h"
#include "fleet/web/live_feed.h"
#include "fleet/web/users.h"
#include "fleet/web/web_server.h"
#include "fleet/web/web_settings.h"

namespace fleet::web {

// Store connections for the server's threads, each used by one request at
// a time.
class store_pool {
 public:
  explicit store_pool(std::string location) : location_(std::move(location)) {}

  class lease {
   public:
    lease(store_pool& pool, std::unique_ptr<store> s) : pool_(pool), store_(std::move(s)) {}
    lease(const lease&) = delete;
    lease& operator=(const lease&) = delete;
    ~lease() { pool_.give_back(std::move(store_)); }
    store& operator*() { return *store_; }
    store* operator->() { return store_.get(); }

   private:
    store_pool& pool_;
    std::unique_ptr<store> store_;
  };
  lease take();

 private:
  void give_back(std::unique_ptr<store> s);

  std::string location_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<store>> idle_;
};

// A failure with the HTTP status it answers with; the text is the page's.
class request_error : public std::runtime_error {
 public:
  request_error(int status, const std::string& text) : std::runtime_error(text), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

class web_server::implementation {
 public:
  implementation(std::string store_location, web_settings settings);
  ~implementation();

  void start();
  void stop();

  const std::string& location() const { return location_; }
  const web_settings& settings() const { return settings_; }
  store_pool& stores() { return stores_; }
  live_feed& feed() { return feed_; }
  const std::string& land() const { return land_; }
  bool secure_cookies() const { return tls_ || settings_.behind_proxy; }
  int port() const { return port_; }
  bool tls() const { return tls_; }

  // Runs the batch's jobs on a thread of this process, their progress into
  // the live feed; stop() ends them and the service carries on.
  void run_batch(std::int64_t batch_id);

 private:
  std::string location_;
  web_settings settings_;
  store_pool stores_;
  live_feed feed_;
  std::string land_;
  bool tls_ = false;
  std::unique_ptr<httplib::Server> http_;
  std::thread serving_;
  int port_ = 0;

  struct batch_thread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex batches_mutex_;
  std::list<batch_thread> batches_;
  std::atomic<bool> stopping_batches_{false};
};

// One request as a handler sees it: who asks, and where to answer.
struct call {
  const httplib::Request& request;
  httplib::Response& response;
  web_server::implementation& app;
  session who;
  std::string token;  // the session's, from its cookie

  // The path's groups of the route's pattern, from 1.
  std::string part(std::size_t n) const { return request.matches[static_cast<int>(n)].str(); }
  // The body as a JSON object; request_error 400 when it is not one.
  nlohmann::json body() const;
  void reply(const nlohmann::json& value, int status = 200);
};

enum class method { get, post, remove };

struct route {
  method verb;
  const char* pattern;
  role needs;
  std::function<void(call&)> handle;
};

// The API's routes: the table in web_routes.cpp.
const std::vector<route>& api_routes();

// The session cookie's token in a request, if any.
std::optional<std::string> session_cookie(const httplib::Request& request);
// Set-Cookie values that open and end a session.
std::string session_cookie_header(const std::string& token, bool secure);
std::string ended_cookie_header(bool secure);

// Random hexadecimal digits (libsodium's generator), for file names.
std::string random_hex(std::size_t bytes);

std::int64_t wall_now();

}  // namespace fleet::web
