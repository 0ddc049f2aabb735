// The communication settings from a document's properties.

#include <gtest/gtest.h>

#include "editor/document/tarv_document.h"
#include "editor/transfer/communication_settings.h"
#include "tests/support/private_tmpdir.h"

namespace {

using tarv::testing::private_tmpdir;

// Plays the operator in front of the properties dialog. A nonzero address is written into the
// document as if typed in; 0 leaves the document as it was, which stands for a dialog closed
// without an answer. The count goes up in both cases.
class setting_dialog final : public editor::properties_dialog {
 public:
  explicit setting_dialog(std::int64_t address) : address_(address) {}
  void edit(editor::tarv_document& document) override {
    ++shown;
    if (address_ != 0) document.put_int_property("address", address_);
  }
  int shown = 0;

 private:
  std::int64_t address_;
};

struct document_fixture : testing::Test {
  // GoogleTest builds the fixture anew for each test, so properties put by one test are not there
  // in the next.
  document_fixture() { document.create_new(); }
  private_tmpdir tmp;
  editor::tarv_document document;
};

using communication_settings = document_fixture;

TEST_F(communication_settings, a_new_document_has_the_defaults_and_no_address) {
  const editor::communication_settings settings = editor::settings_of(document);
  EXPECT_EQ(settings.address, std::nullopt);
  EXPECT_EQ(settings.rate, 256u);
  EXPECT_TRUE(settings.mark_type_of_service);
  EXPECT_TRUE(settings.wide_area());
}

TEST_F(communication_settings, come_from_the_properties) {
  // One byte for each part of the address: 0x0A is 10, 0x4E is 78, then 0 and 2.
  document.put_int_property("address", 0x0A4E0002);
  document.put_int_property("wan-rate", 2048);
  document.put_int_property("tos-enable", 0);
  editor::communication_settings settings = editor::settings_of(document);
  EXPECT_EQ(settings.address, net::ipv4(10, 78, 0, 2));
  EXPECT_EQ(settings.rate, 2048u);
  EXPECT_FALSE(settings.mark_type_of_service);
  document.put_int_property("wan-enable", 0);
  settings = editor::settings_of(document);
  EXPECT_EQ(settings.rate, 0u) << "the rate counts as 0 without the wide-area mode";
  EXPECT_FALSE(settings.wide_area());
  // Four properties were put by now, and none of them marks the document as changed.
  EXPECT_FALSE(document.dirty());
}

TEST_F(communication_settings, without_an_address_the_dialog_is_shown_first) {
  setting_dialog fills(0x0A4E0002);
  EXPECT_EQ(editor::read_settings(document, fills).unit(), net::ipv4(10, 78, 0, 2));
  EXPECT_EQ(fills.shown, 1);
  // The address now comes from the property the dialog wrote on the first call.
  EXPECT_EQ(editor::read_settings(document, fills).unit(), net::ipv4(10, 78, 0, 2));
  EXPECT_EQ(fills.shown, 1) << "not again once the document has one";

  editor::tarv_document other;
  other.create_new();
  setting_dialog cancelled(0);
  // The message is compared as well as the type, so the exception is caught by hand; ADD_FAILURE
  // covers a call that returns.
  try {
    editor::read_settings(other, cancelled);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "property not found!");
  }
}

}  // namespace
