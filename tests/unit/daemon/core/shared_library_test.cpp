// Libraries loaded when first used: found functions work, and a missing
// library or symbol fails with a text that names it.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "daemon/core/shared_library.h"

namespace {

TEST(shared_library, a_loaded_function_is_the_library_s_own) {
  const kvnd::shared_library c("libc.so.6");
  const auto length = c.function<std::size_t (*)(const char*)>("strlen");
  EXPECT_EQ(length("beam"), 4u);
}

TEST(shared_library, what_cannot_be_had_is_named) {
  try {
    kvnd::shared_library missing("libtarv-no-such-library.so.1");
    FAIL() << "a missing library loaded";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("cannot load libtarv-no-such-library.so.1: ", 0), 0u) << failure.what();
  }
  const kvnd::shared_library c("libc.so.6");
  try {
    c.symbol("tarv_no_such_symbol");
    FAIL() << "a missing symbol found";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "cannot find tarv_no_such_symbol in libc.so.6");
  }
}

}  // namespace
