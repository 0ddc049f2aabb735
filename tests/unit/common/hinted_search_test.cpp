// The search from a hint answers as std::lower_bound does, whatever the
// hint and the order of the questions.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/hinted_search.h"

namespace {

TEST(hinted_search, answers_as_lower_bound_for_any_hint_and_order) {
  std::mt19937 random(3);
  for (std::size_t size : {0, 1, 2, 3, 10, 1000}) {
    std::vector<int> keys;
    std::uniform_int_distribution<int> key(0, 3000);
    for (std::size_t i = 0; i < size; ++i) keys.push_back(key(random));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::size_t hint = 0;
    auto expect_lower_bound = [&](int k) {
      const auto found = kvnd::hinted_lower_bound(keys, k, hint, [](int entry) { return entry; });
      ASSERT_EQ(found, std::lower_bound(keys.begin(), keys.end(), k)) << "key " << k << " of " << keys.size();
      ASSERT_EQ(hint, static_cast<std::size_t>(found - keys.begin()));
    };
    for (int k = -1; k <= 3001; ++k) expect_lower_bound(k);  // ascending, as the engine asks
    for (int k : keys) expect_lower_bound(k);                // every key in turn
    for (int i = 0; i < 2000; ++i) {                         // anywhere, hint anywhere
      hint = std::uniform_int_distribution<std::size_t>(0, keys.size() + 2)(random);
      expect_lower_bound(key(random));
    }
  }
}

}  // namespace
