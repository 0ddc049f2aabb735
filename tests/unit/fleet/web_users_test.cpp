// The web page's users and sessions in an SQLite store: what is kept (no
// password, no token), what a password and a session open, when they end.

#include "fleet/web/users.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace {

using namespace fleet;
using tarv::testing::scratch_dir;
using testing::HasSubstr;
using testing::Not;

// Checks the web page's accounts through the store's public calls, and looks into the tables
// directly where the question is what was written. Each test gets its own fixture, so users added
// in one are unknown in the next; the members are declared in the order they need each other,
// directory, database, users. Times are plain numbers passed in by the test, so idle limits are
// reached without waiting.
class web_users : public testing::Test {
 protected:
  scratch_dir dir;
  store s{dir.file("fleet.db")};
  web::user_store users{s};
};

TEST_F(web_users, a_password_is_kept_only_as_its_argon2id_hash) {
  users.add("ada", web::role::admin, "correct horse", 100);
  const auto rows = s.db().query("SELECT password_hash FROM web_users WHERE name = 'ada'");
  ASSERT_EQ(rows.size(), 1u);
  const std::string hash = sql::as_text(rows[0][0]);
  EXPECT_THAT(hash, testing::StartsWith("$argon2id$"));
  EXPECT_THAT(hash, Not(HasSubstr("correct horse")));
  // The right password gives back the user with the role; a wrong one, an empty one or an unknown
  // name gives an empty result instead of throwing. bob is added only further down, so here he is
  // still unknown.
  EXPECT_EQ(users.check_password("ada", "correct horse")->level, web::role::admin);
  EXPECT_FALSE(users.check_password("ada", "correct horsE"));
  EXPECT_FALSE(users.check_password("ada", ""));
  EXPECT_FALSE(users.check_password("bob", "correct horse"));
  // The same password twice: two salts, two hashes.
  users.add("bob", web::role::viewer, "correct horse", 100);
  EXPECT_NE(sql::as_text(s.db().query("SELECT password_hash FROM web_users WHERE name = 'bob'")[0][0]), hash);
}

TEST_F(web_users, names_passwords_and_roles_are_checked) {
  // ada has to exist before the loop, whose first case is refused only because her name is taken.
  users.add("ada", web::role::admin, "long enough", 1);
  struct refused {
    const char* name;
    const char* password;
    const char* why;
  };
  for (const refused& r :
       {refused{"ada", "long enough", "a user named ada exists"}, refused{"", "long enough", "is not a user name"},
        refused{"a b", "long enough", "is not a user name"}, refused{"../x", "long enough", "is not a user name"},
        refused{"carl", "short", "at least 8 characters"}}) {
    try {
      // A call that returns is the failure; the message is matched by a part of it, so its other
      // words may change.
      users.add(r.name, web::role::viewer, r.password, 1);
      ADD_FAILURE() << r.name;
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), HasSubstr(r.why)) << r.name;
    }
  }
  EXPECT_EQ(web::parse_role("operator"), web::role::operator_);
  EXPECT_FALSE(web::parse_role("root"));
  // The first role is the one held, the second the one needed. A role satisfies itself and those
  // below it: admin, then operator, then viewer.
  EXPECT_TRUE(web::allows(web::role::admin, web::role::operator_));
  EXPECT_TRUE(web::allows(web::role::operator_, web::role::operator_));
  EXPECT_FALSE(web::allows(web::role::viewer, web::role::operator_));
  EXPECT_FALSE(web::allows(web::role::operator_, web::role::admin));
}

TEST_F(web_users, a_session_is_kept_as_a_digest_and_ends_when_idle) {
  users.add("otto", web::role::operator_, "operates-well", 1);
  const std::string token = users.open_session("otto", 1000);
  EXPECT_EQ(token.size(), 64u);
  // Searching for the token itself finds no row, while session_for below still opens the session
  // with it.
  EXPECT_EQ(sql::as_int(s.db().query("SELECT COUNT(*) FROM web_sessions WHERE token_digest = ?", {token})[0][0]), 0);
  const auto open = users.session_for(token, 1000 + web::session_idle_s);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->user, "otto");
  EXPECT_EQ(open->level, web::role::operator_);
  EXPECT_EQ(open->csrf, web::csrf_token_for(token));
  EXPECT_NE(open->csrf, token);
  // Used at the end of its idle time, it goes on from then.
  EXPECT_TRUE(users.session_for(token, 1000 + 2 * web::session_idle_s));
  EXPECT_FALSE(users.session_for(token, 1001 + 3 * web::session_idle_s));
  EXPECT_FALSE(users.session_for(std::string(64, '0'), 1000));
  EXPECT_FALSE(users.session_for("", 1000));
  const std::string other = users.open_session("otto", 5000);
  users.close_session(other);
  // Asked at the very second it was opened, so only close_session can have ended it.
  EXPECT_FALSE(users.session_for(other, 5000));
}

TEST_F(web_users, a_new_password_a_new_role_or_removal_ends_the_users_sessions) {
  users.add("vera", web::role::viewer, "views-a-lot", 1);
  users.add("otto", web::role::operator_, "operates-well", 1);
  const std::string kept = users.open_session("otto", 10);
  // Opens a session for vera, proves that it works, runs the change and expects the session gone.
  // The time stays at 10 throughout, so idling cannot be the cause. Removal comes last because the
  // other changes need the user.
  const auto change = [&](auto&& act) {
    const std::string t = users.open_session("vera", 10);
    ASSERT_TRUE(users.session_for(t, 10));
    act();
    EXPECT_FALSE(users.session_for(t, 10));
  };
  change([&] { users.set_password("vera", "another-one"); });
  EXPECT_TRUE(users.check_password("vera", "another-one"));
  change([&] { users.set_role("vera", web::role::operator_); });
  EXPECT_EQ(users.find("vera")->level, web::role::operator_);
  change([&] { EXPECT_TRUE(users.remove("vera")); });
  EXPECT_FALSE(users.find("vera"));
  EXPECT_TRUE(users.session_for(kept, 10)) << "another user's session stays";
  // For a missing user set_password throws, while remove only returns false.
  EXPECT_THROW(users.set_password("vera", "whatever-1"), std::invalid_argument);
  EXPECT_FALSE(users.remove("vera"));
}

TEST(web_tokens, are_compared_whole) {
  EXPECT_TRUE(web::same_token("abcd", "abcd"));
  EXPECT_FALSE(web::same_token("abcd", "abce"));
  // A comparison that stopped at the end of the shorter text would accept this prefix.
  EXPECT_FALSE(web::same_token("abcd", "abc"));
  EXPECT_FALSE(web::same_token("", "abc"));
}

}  // namespace
