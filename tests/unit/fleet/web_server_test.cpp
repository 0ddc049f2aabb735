// The web server over real HTTP (and HTTPS) on loopback, with cpp-httplib's
// client: the login, the session cookie and its flags, roles, the CSRF
// token of every change, the files it serves and refuses, the live feed.

#include "fleet/web/web_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "fleet/web/users.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace fleet;
using nlohmann::json;
using tarv::testing::scratch_dir;
using testing::HasSubstr;

web::web_settings settings_in(const scratch_dir& dir) {
  web::web_settings s;
  s.port = 0;
  s.page_dir = TARV_FLEET_PAGE_DIR;
  s.leaflet_dir = "/usr/share/javascript/leaflet";
  s.coastline = TARV_COASTLINE;
  s.files_dir = dir.file("files");
  s.live_interval = std::chrono::milliseconds(100);
  return s;
}

struct logged_in {
  std::string cookie, csrf;
};

class web_server_test : public testing::Test {
 protected:
  void SetUp() override {
    {
      store s(location);
      web::user_store users(s);
      users.add("vera", web::role::viewer, "vera-views-3", 1);
      users.add("otto", web::role::operator_, "otto-operates", 1);
      unit_entry u;
      u.name = "mv-aurora";
      u.vessel = "MV Aurora";
      u.group = "north";
      u.address = "10.20.0.17";
      s.add_unit(u);
    }
    server = std::make_unique<web::web_server>(location, settings_in(dir));
    server->start();
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
  }
  void TearDown() override { server->stop(); }

  logged_in log_in(const std::string& name, const std::string& password) {
    const auto r = client->Post("/api/login", json{{"name", name}, {"password", password}}.dump(), "application/json");
    EXPECT_TRUE(r);
    if (!r || r->status != 200) return {};
    const std::string set = r->get_header_value("Set-Cookie");
    return {set.substr(0, set.find(';')), json::parse(r->body)["csrf"].get<std::string>()};
  }

  scratch_dir dir;
  std::string location = dir.file("fleet.db");
  std::unique_ptr<web::web_server> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(web_server_test, a_login_gives_a_session_cookie_that_scripts_cannot_read) {
  const auto r = client->Post("/api/login", R"({"name":"vera","password":"vera-views-3"})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  const std::string cookie = r->get_header_value("Set-Cookie");
  EXPECT_THAT(cookie, testing::MatchesRegex("tarv_session=[0-9a-f]{64}; Path=/; HttpOnly; SameSite=Strict"));
  const json body = json::parse(r->body);
  EXPECT_EQ(body["user"], "vera");
  EXPECT_EQ(body["role"], "viewer");
  EXPECT_EQ(body["csrf"].get<std::string>().size(), 64u);

  const auto wrong = client->Post("/api/login", R"({"name":"vera","password":"vera-views-4"})", "application/json");
  EXPECT_EQ(wrong->status, 401);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
  // A form of another site cannot log anybody in: only JSON is taken.
  const auto form = client->Post("/api/login", "name=vera&password=vera-views-3", "application/x-www-form-urlencoded");
  EXPECT_EQ(form->status, 415);
  EXPECT_EQ(client->Post("/api/login", "{", "application/json")->status, 400);
}

TEST_F(web_server_test, every_request_needs_its_session_its_role_and_for_a_change_its_csrf_token) {
  EXPECT_EQ(client->Get("/api/fleet")->status, 401);
  EXPECT_EQ(client->Get("/api/fleet", {{"Cookie", "tarv_session=" + std::string(64, 'a')}})->status, 401);
  const logged_in vera = log_in("vera", "vera-views-3");
  const logged_in otto = log_in("otto", "otto-operates");
  const httplib::Headers as_vera{{"Cookie", vera.cookie}, {"X-CSRF-Token", vera.csrf}};
  const auto fleet = client->Get("/api/fleet", as_vera);
  ASSERT_EQ(fleet->status, 200);
  const json rows = json::parse(fleet->body);
  ASSERT_EQ(rows["rows"].size(), 1u);
  EXPECT_EQ(rows["rows"][0][0], "mv-aurora");
  EXPECT_EQ(rows["rows"][0][3], "unknown");
  EXPECT_EQ(rows["columns"][3], "condition");
  // A viewer looks; a change needs an operator.
  const auto fetch = client->Post("/api/fetch", as_vera, R"({"group":"north"})", "application/json");
  EXPECT_EQ(fetch->status, 403);
  EXPECT_EQ(json::parse(fetch->body)["error"], "this needs the operator role");
  EXPECT_EQ(client->Get("/api/users", as_vera)->status, 403);
  // An operator's change without the token, or with another session's.
  for (const httplib::Headers& h : {httplib::Headers{{"Cookie", otto.cookie}},
                                    httplib::Headers{{"Cookie", otto.cookie}, {"X-CSRF-Token", vera.csrf}}}) {
    const auto r = client->Post("/api/alarms/1/acknowledge", h, "", "application/json");
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(json::parse(r->body)["error"], "the request does not carry its CSRF token");
  }
  const auto ack = client->Post("/api/alarms/1/acknowledge", {{"Cookie", otto.cookie}, {"X-CSRF-Token", otto.csrf}}, "",
                                "application/json");
  EXPECT_EQ(ack->status, 409) << "no such alarm, but the request got through";
  // Logged out, the cookie opens nothing.
  EXPECT_EQ(client->Post("/api/logout", as_vera, "", "application/json")->status, 200);
  EXPECT_EQ(client->Get("/api/fleet", as_vera)->status, 401);
}

TEST_F(web_server_test, the_page_and_leaflet_are_served_with_a_policy_of_nothing_from_elsewhere) {
  const auto page = client->Get("/");
  ASSERT_EQ(page->status, 200);
  EXPECT_THAT(page->body, HasSubstr("<script type=\"module\" src=\"app.js\">"));
  EXPECT_THAT(page->get_header_value("Content-Security-Policy"), HasSubstr("default-src 'self'"));
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(client->Get("/leaflet/leaflet.js")->status, 200);
  for (const char* outside : {"/../../etc/passwd", "/leaflet/../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd"}) {
    const auto r = client->Get(outside);
    ASSERT_TRUE(r) << outside;
    EXPECT_NE(r->status, 200) << outside;
    EXPECT_THAT(r->body, testing::Not(HasSubstr("root:"))) << outside;
  }
}

TEST_F(web_server_test, answers_are_compressed_with_gzip_even_when_the_browser_offers_brotli) {
  const logged_in vera = log_in("vera", "vera-views-3");
  for (const char* offer : {"gzip, deflate, br", "br, gzip", "gzip, deflate, br, zstd", "br;q=1.0, gzip;q=0.8"}) {
    const auto land = client->Get("/api/land", {{"Cookie", vera.cookie}, {"Accept-Encoding", offer}});
    ASSERT_TRUE(land) << offer;
    EXPECT_EQ(land->status, 200) << offer;
    EXPECT_EQ(land->get_header_value("Content-Encoding"), "gzip") << offer;
  }
  const auto plain = client->Get("/api/land", {{"Cookie", vera.cookie}, {"Accept-Encoding", "br"}});
  EXPECT_FALSE(plain->has_header("Content-Encoding"));
  EXPECT_TRUE(json::parse(plain->body).is_array());
}

TEST_F(web_server_test, a_change_in_the_store_reaches_the_live_feed_at_once) {
  const logged_in vera = log_in("vera", "vera-views-3");
  std::string received;
  std::mutex m;
  httplib::Client live("127.0.0.1", server->port());
  std::thread reader([&] {
    live.Get("/api/live?after=0", {{"Cookie", vera.cookie}}, [&](const char* data, std::size_t size) {
      const std::lock_guard lock(m);
      received.append(data, size);
      return received.find("event: units") == std::string::npos;
    });
  });
  const auto started = std::chrono::steady_clock::now();
  {
    store s(location);
    unit_state st;
    st.unit_id = s.unit_named("mv-aurora")->id;
    st.polled = 1000;
    st.transmit = true;
    st.latitude = 49'500'000;
    st.longitude = -7'250'000;
    st.area = 1;
    st.area_text = "1(1) Atlantic West";
    s.save_state(st);
  }
  reader.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  const auto at = received.find("data: ");
  ASSERT_NE(at, std::string::npos) << received;
  const json message = json::parse(received.substr(at + 6, received.find('\n', at) - at - 6));
  EXPECT_EQ(message["counts"]["transmitting"], 1);
  EXPECT_EQ(message["rows"][0][0], "mv-aurora");
  EXPECT_EQ(message["rows"][0][3], "transmitting");
  EXPECT_EQ(message["rows"][0][4], 49.5);
  EXPECT_EQ(message["rows"][0][5], -7.25);
  EXPECT_EQ(message["rows"][0][9], "1(1) Atlantic West");
}

TEST_F(web_server_test, a_user_is_managed_by_an_admin_only) {
  {
    store s(location);
    web::user_store(s).add("ada", web::role::admin, "ada-the-admin", 1);
  }
  const logged_in ada = log_in("ada", "ada-the-admin");
  const httplib::Headers as_ada{{"Cookie", ada.cookie}, {"X-CSRF-Token", ada.csrf}};
  EXPECT_EQ(client
                ->Post("/api/users", as_ada, R"({"name":"nina","role":"operator","password":"nina-nina-1"})",
                       "application/json")
                ->status,
            201);
  EXPECT_EQ(client
                ->Post("/api/users", as_ada, R"({"name":"nina","role":"operator","password":"nina-nina-1"})",
                       "application/json")
                ->status,
            400);
  EXPECT_EQ(client->Post("/api/users/ada", as_ada, R"({"role":"viewer"})", "application/json")->status, 409);
  EXPECT_EQ(client->Delete("/api/users/ada", as_ada)->status, 409);
  const logged_in nina = log_in("nina", "nina-nina-1");
  EXPECT_EQ(json::parse(client->Get("/api/session", {{"Cookie", nina.cookie}})->body)["role"], "operator");
  EXPECT_EQ(client->Post("/api/users/nina", as_ada, R"({"role":"viewer"})", "application/json")->status, 200);
  EXPECT_EQ(client->Get("/api/session", {{"Cookie", nina.cookie}})->status, 401) << "her session ended with the role";
  EXPECT_EQ(client->Delete("/api/users/nina", as_ada)->status, 200);
  EXPECT_FALSE(client->Post("/api/login", R"({"name":"nina","password":"nina-nina-1"})", "application/json")->status ==
               200);
}

// A self-signed certificate and its key, made here (no openssl program:
// it would read the host's configuration).
void make_certificate(const std::string& cert_path, const std::string& key_path) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  FILE* out = std::fopen(cert_path.c_str(), "w");
  PEM_write_X509(out, cert);
  std::fclose(out);
  out = std::fopen(key_path.c_str(), "w");
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST(web_server_tls, serves_https_with_the_certificate_given_and_marks_its_cookies_secure) {
  scratch_dir dir;
  const std::string location = dir.file("fleet.db");
  {
    store s(location);
    web::user_store(s).add("vera", web::role::viewer, "vera-views-3", 1);
  }
  web::web_settings settings = settings_in(dir);
  settings.certificate = dir.file("cert.pem");
  settings.key = dir.file("key.pem");
  make_certificate(settings.certificate, settings.key);
  web::web_server server(location, settings);
  server.start();
  EXPECT_THAT(server.url(), testing::StartsWith("https://127.0.0.1:"));
  httplib::SSLClient client("127.0.0.1", server.port());
  client.enable_server_certificate_verification(false);
  const auto r = client.Post("/api/login", R"({"name":"vera","password":"vera-views-3"})", "application/json");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 200);
  EXPECT_THAT(r->get_header_value("Set-Cookie"), testing::EndsWith("; HttpOnly; SameSite=Strict; Secure"));
  httplib::Client plain("127.0.0.1", server.port());
  const auto refused = plain.Get("/");
  EXPECT_TRUE(!refused || refused->status != 200);
  server.stop();

  settings.key = dir.file("missing.pem");
  EXPECT_THROW(web::web_server(location, settings), std::runtime_error);
}

TEST(web_settings, a_listening_address_is_an_ipv4_address_and_a_port) {
  web::web_settings s;
  web::parse_listen_address("0.0.0.0:8443", s);
  EXPECT_EQ(s.address, "0.0.0.0");
  EXPECT_EQ(s.port, 8443);
  web::parse_listen_address(":9000", s);
  EXPECT_EQ(s.address, "127.0.0.1");
  EXPECT_EQ(s.port, 9000);
  web::parse_listen_address("10.1.2.3", s);
  EXPECT_EQ(s.port, 8080);
  for (const char* bad : {"localhost:80", "1.2.3.4:", "1.2.3.4:x", "1.2.3.4:70000", "1.2.3:80"}) {
    EXPECT_THROW(web::parse_listen_address(bad, s), std::invalid_argument) << bad;
  }
}

}  // namespace
