#pragma once
// How tarv-fleet serves its web page: where it listens, TLS, where its files
// are, where it keeps what operators upload and fetch.

#include <chrono>
#include <string>

#include "fleet/collector/schedule.h"

namespace fleet::web {

struct web_settings {
  std::string address = "127.0.0.1";
  int port = 8080;  // 0: any free port (the tests')
  // TLS when both are given: the certificate (chain) and its key, PEM files.
  std::string certificate, key;
  // Behind a reverse proxy that terminates TLS: cookies are marked Secure
  // all the same.
  bool behind_proxy = false;
  std::string page_dir;     // the page's own files
  std::string leaflet_dir;  // Leaflet as Debian ships it
  std::string coastline;    // the coastline, xz-compressed multi-segment text
  // Uploaded documents, fetched logs, compliance exports.
  std::string files_dir;
  std::chrono::milliseconds live_interval{500};
  // Waits and attempts of the batches the page starts, as the service's.
  collector::poll_timing timing;
};

// "ADDRESS:PORT", "ADDRESS" (port 8080) or ":PORT" (127.0.0.1); the
// address an IPv4 one. std::invalid_argument otherwise.
void parse_listen_address(const std::string& text, web_settings& settings);

}  // namespace fleet::web
