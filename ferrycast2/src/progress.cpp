/*
 * Default callbacks do nothing, so an observer overrides only what it needs.
 */
#include "ferrycast2/progress.h"

namespace ferrycast2 {

progress::~progress() = default;

void progress::on_start(std::uint32_t, std::uint32_t) {}
void progress::on_progress(std::uint32_t) {}
void progress::on_finish(bool) {}

}  // namespace ferrycast2
