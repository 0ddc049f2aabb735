/*
 * Keeps the accounts and sessions of the web page in the store's tables web_users and
 * web_sessions. check_password tells whether a name and password belong together, open_session
 * hands out a random token, and session_for turns that token back into a user, a role and a CSRF
 * token. A new password, a new role or a removal deletes the user's sessions in the same
 * transaction as the change. libsodium must be started before its other functions are used, which
 * the user_store constructor sees to.
 */
#include "fleet/web/users.h"

#include <sodium.h>

#include <regex>
#include <stdexcept>

namespace fleet::web {

namespace {

using sql::as_int;
using sql::as_text;

// sodium_init returns 1 when the library is already started, so repeated calls do no harm; only a
// negative result is a failure.
void need_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("the password library cannot start");
}

// sodium_bin2hex also writes a terminating zero, so the buffer has one character more than the
// digits and is cut afterwards: 32 bytes need 65 and give 64.
std::string hex(const unsigned char* bytes, std::size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.resize(size * 2);
  return out;
}

// BLAKE2b of the text, as hexadecimal digits.
std::string digest(const std::string& text) {
  // No key and no salt, so equal texts give equal digests; session rows are found by this. A
  // password hash carries a random salt and cannot be looked up that way.
  unsigned char out[32];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
  return hex(out, sizeof out);
}

std::string password_hash(const std::string& password) {
  char hashed[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hashed, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("out of memory for the password's hash");
  }
  return hashed;
}

bool valid_user_name(const std::string& name) {
  // One letter or digit and up to 63 further characters make the limit of 64. regex_match wants
  // the whole name to fit, not a part of it.
  static const std::regex allowed("[A-Za-z0-9][A-Za-z0-9._@-]{0,63}");
  return std::regex_match(name, allowed);
}

void check_password_length(const std::string& password) {
  if (password.size() < shortest_password) {
    throw std::invalid_argument("a password has at least " + std::to_string(shortest_password) + " characters");
  }
}

user user_from(const sql::row& r) {
  // A role text in the store that parse_role does not know counts as viewer, the role with the
  // fewest rights.
  return {as_text(r[0]), parse_role(as_text(r[1])).value_or(role::viewer), as_int(r[2])};
}

}  // namespace

const char* role_name(role r) {
  switch (r) {
    case role::viewer:
      return "viewer";
    case role::operator_:
      return "operator";
    case role::admin:
      return "admin";
  }
  return "viewer";
}

std::optional<role> parse_role(const std::string& text) {
  // Compares with role_name's own texts, so the spelling lives in one place. The match is exact:
  // "Admin" gives nothing.
  for (const role r : {role::viewer, role::operator_, role::admin}) {
    if (text == role_name(r)) return r;
  }
  return std::nullopt;
}

user_store::user_store(store& s) : store_(s) { need_sodium(); }

void user_store::add(const std::string& name, role level, const std::string& password, std::int64_t now) {
  if (!valid_user_name(name)) {
    throw std::invalid_argument("\"" + name + "\" is not a user name: letters, digits, \".\", \"_\", \"-\" and \"@\"");
  }
  // The cheap checks come before password_hash, which is slow and takes much memory by design.
  check_password_length(password);
  if (find(name)) throw std::invalid_argument("a user named " + name + " exists");
  store_.db().execute("INSERT INTO web_users (name, role, password_hash, created) VALUES (?, ?, ?, ?)",
                      {name, std::string(role_name(level)), password_hash(password), now});
}

void user_store::set_password(const std::string& name, const std::string& password) {
  check_password_length(password);
  if (!find(name)) throw std::invalid_argument("no user named " + name);
  // Hashed before the transaction begins, so that the slow work does not hold it open.
  const std::string hashed = password_hash(password);
  sql::transaction t(store_.db());
  store_.db().execute("UPDATE web_users SET password_hash = ? WHERE name = ?", {hashed, name});
  store_.db().execute("DELETE FROM web_sessions WHERE user_name = ?", {name});
  t.commit();
}

void user_store::set_role(const std::string& name, role level) {
  if (!find(name)) throw std::invalid_argument("no user named " + name);
  sql::transaction t(store_.db());
  store_.db().execute("UPDATE web_users SET role = ? WHERE name = ?", {std::string(role_name(level)), name});
  // Sessions end even when the new role equals the old one.
  store_.db().execute("DELETE FROM web_sessions WHERE user_name = ?", {name});
  t.commit();
}

bool user_store::remove(const std::string& name) {
  sql::transaction t(store_.db());
  store_.db().execute("DELETE FROM web_sessions WHERE user_name = ?", {name});
  // An unknown name is no error here, unlike in set_role: no row is deleted and the answer is
  // false.
  const bool removed = store_.db().execute("DELETE FROM web_users WHERE name = ?", {name}) > 0;
  t.commit();
  return removed;
}

std::vector<user> user_store::users() {
  std::vector<user> out;
  for (const auto& r : store_.db().query("SELECT name, role, created FROM web_users ORDER BY name")) {
    out.push_back(user_from(r));
  }
  return out;
}

std::optional<user> user_store::find(const std::string& name) {
  const auto rows = store_.db().query("SELECT name, role, created FROM web_users WHERE name = ?", {name});
  if (rows.empty()) return std::nullopt;
  return user_from(rows[0]);
}

std::optional<user> user_store::check_password(const std::string& name, const std::string& password) {
  const auto rows =
      store_.db().query("SELECT name, role, created, password_hash FROM web_users WHERE name = ?", {name});
  if (rows.empty()) {
    // As long as a wrong password for a known name, so that the time of the
    // answer does not tell which names exist.
    static const std::string unknown = password_hash("no such user, no such password");
    [[maybe_unused]] const int ignored = crypto_pwhash_str_verify(unknown.c_str(), password.data(), password.size());
    return std::nullopt;
  }
  // The hash is the fourth column, after the three that user_from reads, so one row serves both.
  // The verification takes the salt and costs from the hash text itself.
  const std::string hashed = as_text(rows[0][3]);
  if (crypto_pwhash_str_verify(hashed.c_str(), password.data(), password.size()) != 0) return std::nullopt;
  return user_from(rows[0]);
}

std::string user_store::open_session(const std::string& name, std::int64_t now) {
  unsigned char random[32];
  randombytes_buf(random, sizeof random);
  const std::string token = hex(random, sizeof random);
  sql::transaction t(store_.db());
  // Sessions that ended long ago go when new ones come.
  store_.db().execute("DELETE FROM web_sessions WHERE seen < ?", {now - session_idle_s});
  // seen starts at the opening time, so a session that is never used also runs out after
  // session_idle_s.
  store_.db().execute("INSERT INTO web_sessions (token_digest, user_name, created, seen) VALUES (?, ?, ?, ?)",
                      {digest(token), name, now, now});
  t.commit();
  return token;
}

std::optional<session> user_store::session_for(const std::string& token, std::int64_t now) {
  // open_session gives out 64 digits, so a token of another length cannot match and costs no
  // query.
  if (token.size() != 64) return std::nullopt;
  const std::string key = digest(token);
  // The role comes from web_users at each call, not from the session, and the join finds nothing
  // once the user's row is gone.
  const auto rows = store_.db().query(
      "SELECT s.seen, u.name, u.role FROM web_sessions s JOIN web_users u ON u.name = s.user_name "
      "WHERE s.token_digest = ?",
      {key});
  if (rows.empty()) return std::nullopt;
  const std::int64_t seen = as_int(rows[0][0]);
  // A session idle for exactly 43200 seconds still opens; at 43201 it does not. The row stays
  // until a later open_session clears it.
  if (now - seen > session_idle_s) return std::nullopt;
  // A write a minute at most, not one a request.
  if (now - seen >= 60) store_.db().execute("UPDATE web_sessions SET seen = ? WHERE token_digest = ?", {now, key});
  return session{as_text(rows[0][1]), parse_role(as_text(rows[0][2])).value_or(role::viewer), csrf_token_for(token)};
}

void user_store::close_session(const std::string& token) {
  store_.db().execute("DELETE FROM web_sessions WHERE token_digest = ?", {digest(token)});
}

std::string csrf_token_for(const std::string& session_token) {
  // This is a free function that can be called before any user_store exists, so it starts the
  // library itself.
  need_sodium();
  // The prefix makes this differ from digest(token), which is the value kept in web_sessions;
  // without it the CSRF token could be read from the store.
  return digest("csrf:" + session_token);
}

bool same_token(const std::string& a, const std::string& b) {
  // sodium_memcmp needs two buffers of the same size, so the lengths are compared first; only the
  // length can show in the time taken.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace fleet::web
