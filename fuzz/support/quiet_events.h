#pragma once
// Events the code under test writes are dropped: on standard error they
// would only bury the fuzzer's own output.

#include <string_view>

#include "daemon/core/event.h"

namespace fuzz {

class quiet_events final : public kvnd::event_sink {
 public:
  quiet_events() { kvnd::set_event_sink(this); }
  void write(kvnd::severity, kvnd::category, std::string_view) override {}
};

}  // namespace fuzz
