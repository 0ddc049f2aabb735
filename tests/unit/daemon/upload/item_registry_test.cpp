// The item registry: name matching against patterns, registration order,
// and the identity of an entry (pattern, callback, context).

#include <gtest/gtest.h>

#include <string>

#include "daemon/upload/item_registration.h"
#include "daemon/upload/item_registry.h"
#include "daemon/upload/upload_manager.h"

namespace {

// Checks the registry on its own with two stub callbacks that are told apart by address, then the
// registration object that ties an owner's member function to an upload manager. The integers a
// and b matter only as two distinct context addresses. Registration needs a live upload_manager:
// bind throws without one, and with one the item can be opened by name until the object that bind
// returned is destroyed.
TEST(name_matching, table) {
  struct match_case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // Both '*' and '?' end the comparison and accept whatever follows, even nothing: "track?" takes
  // "trackinglog" as well as "track". Everything before them must be there, so "modem-config"
  // fails "modem-config-*" for want of the last dash.
  const match_case cases[] = {
      {"modem-config-3", "modem-config-*", true},
      {"modem-config-", "modem-config-*", true},
      {"modem-config-12x", "modem-config-*", true},
      {"modem-configX", "modem-config-*", false},
      {"modem-config", "modem-config-*", false},
      {"service-bounds-7", "service-bounds-*", true},
      {"flash", "flash", true},
      {"flashy", "flash", false},
      {"flas", "flash", false},
      {"", "flash", false},
      {"active", "flash", false},
      {"trackinglog", "track?", true},
      {"track", "track?", true},
      {"anything", "*", true},
      {"", "*", true},
      {"", "", true},
      {"x", "", false},
      {"a*", "a*", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kvnd::name_matches(c.name, c.pattern), c.matches) << c.name << " against " << c.pattern;
  }
}

bool first(void*, kvnd::item_transfer&) { return true; }
bool second(void*, kvnd::item_transfer&) { return false; }

TEST(item_registry, first_match_in_registration_order) {
  kvnd::item_registry items;
  int a = 0;
  int b = 0;
  ASSERT_TRUE(items.add("modem-config-*", &first, &a));
  ASSERT_TRUE(items.add("modem-config-2", &second, &b));
  // Both patterns match this name. The wildcard was added first, so it wins over the exact
  // pattern.
  const auto* found = items.find("modem-config-2");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->callback, &first);
  EXPECT_EQ(found->context, &a);
  EXPECT_EQ(items.find("modem-configX"), nullptr);
}

TEST(item_registry, an_entry_is_its_pattern_callback_and_context) {
  kvnd::item_registry items;
  int a = 0;
  int b = 0;
  EXPECT_TRUE(items.add("flash", &first, &a));
  EXPECT_FALSE(items.add("flash", &first, &a)) << "the same entry twice";
  EXPECT_TRUE(items.add("flash", &first, &b));
  EXPECT_TRUE(items.add("flash", &second, &a));
  EXPECT_TRUE(items.add("active", &first, &a));

  // second is registered with &a and &b with first, but never the two together, so remove has to
  // compare all three parts.
  EXPECT_FALSE(items.remove("flash", &second, &b)) << "never registered";
  EXPECT_TRUE(items.remove("flash", &first, &a));
  EXPECT_FALSE(items.remove("flash", &first, &a));
  const auto* found = items.find("flash");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->context, &b) << "the next entry in order";
  EXPECT_TRUE(items.remove("flash", &first, &b));
  EXPECT_TRUE(items.remove("flash", &second, &a));
  EXPECT_EQ(items.find("flash"), nullptr);
  EXPECT_NE(items.find("active"), nullptr);
}

// An owner's item reaches the upload manager or its owner cannot be made:
// an item that no transfer could ever reach is a programming error.
struct owner {
  bool serve(kvnd::item_transfer& transfer) {
    // This path can be opened for reading, so open_for_reading succeeds once serve has been
    // called.
    transfer.path = "/dev/null";
    return true;
  }
};

TEST(item_registration, fails_without_an_upload_manager_and_when_registered_twice) {
  owner o;
  EXPECT_THROW(kvnd::item_registration::bind<&owner::serve>("flash", o), std::logic_error);
  kvnd::upload_manager uploads;
  {
    // The result needs a name: an unnamed registration would end with this statement, and the open
    // below would throw.
    const auto item = kvnd::item_registration::bind<&owner::serve>("flash", o);
    EXPECT_NO_THROW(uploads.open_for_reading("flash")) << "found: the item answers";
    EXPECT_THROW(kvnd::item_registration::bind<&owner::serve>("flash", o), std::logic_error);
  }
  EXPECT_THROW(uploads.open_for_reading("flash"), std::runtime_error) << "gone with its registration";
}

}  // namespace
