#pragma once
// tarv-fleet's web page and its JSON API, served by cpp-httplib (HTTP, or
// HTTPS with OpenSSL when a certificate is given): the page's static files,
// Leaflet, the land of the coastline, the fleet's values from the core,
// server-sent events from the live feed, and the operations. Every request
// but the login needs a session; every change also its CSRF token and the
// role it needs (web_routes.cpp).

#include <memory>
#include <string>

#include "fleet/web/web_settings.h"

namespace fleet::web {

class web_server {
 public:
  // Reads the coastline and the store's first snapshot; fails with a
  // runtime error when the files are missing or TLS cannot start.
  web_server(std::string store_location, web_settings settings);
  web_server(const web_server&) = delete;
  web_server& operator=(const web_server&) = delete;
  ~web_server();

  // Binds (std::runtime_error "cannot listen on ADDRESS:PORT") and serves on
  // a thread of its own.
  void start();
  // Ends the live streams, the batches it runs (the service takes them
  // over) and the server.
  void stop();
  int port() const;
  // "http://127.0.0.1:8080/"
  std::string url() const;

  class implementation;

 private:
  std::unique_ptr<implementation> impl_;
};

}  // namespace fleet::web
