#pragma once
// The people who use the web page: a name, a role and a password, kept in
// the store. Passwords are kept only as Argon2id hashes (libsodium's
// crypto_pwhash_str, with its salt and costs in the text); sessions only as
// digests of their tokens, so that the store gives away no way in. There is
// no built-in user: the first administrator is made with the command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fleet/store/store.h"

namespace fleet::web {

// viewer: looks; operator: also acknowledges alarms and runs batches;
// admin: also manages the users.
enum class role { viewer = 0, operator_ = 1, admin = 2 };
const char* role_name(role r);  // "viewer", "operator", "admin"
std::optional<role> parse_role(const std::string& text);
// Whether someone of role `has` may do what needs `needs`.
inline bool allows(role has, role needs) { return static_cast<int>(has) >= static_cast<int>(needs); }

struct user {
  std::string name;
  role level = role::viewer;
  std::int64_t created = 0;
};

// What a session's cookie opens.
struct session {
  std::string user;
  role level = role::viewer;
  std::string csrf;  // what every state change must carry besides the cookie
};

// Shortest password taken.
constexpr std::size_t shortest_password = 8;
// A session ends after this long without a request.
constexpr std::int64_t session_idle_s = 12 * 3600;

class user_store {
 public:
  explicit user_store(store& s);

  // std::invalid_argument for a name that is not one (letters, digits, ".",
  // "_", "-", "@", at most 64), a password shorter than shortest_password, or
  // a user of that name already there.
  void add(const std::string& name, role level, const std::string& password, std::int64_t now);
  // Both end the user's sessions. std::invalid_argument when there is no
  // such user or the password is too short.
  void set_password(const std::string& name, const std::string& password);
  void set_role(const std::string& name, role level);
  bool remove(const std::string& name);
  std::vector<user> users();
  std::optional<user> find(const std::string& name);

  // The user when the password is theirs. An unknown name costs the same
  // hashing as a known one.
  std::optional<user> check_password(const std::string& name, const std::string& password);

  // A new session's token (64 hexadecimal digits), for the cookie.
  std::string open_session(const std::string& name, std::int64_t now);
  // The session of a token, when it is open and was used within
  // session_idle_s; notes the use.
  std::optional<session> session_for(const std::string& token, std::int64_t now);
  void close_session(const std::string& token);

 private:
  store& store_;
};

// The CSRF token that belongs to a session token: derived from it, so that
// the store holds neither.
std::string csrf_token_for(const std::string& session_token);
// Compares two tokens in a time that does not depend on where they differ.
bool same_token(const std::string& a, const std::string& b);

}  // namespace fleet::web
