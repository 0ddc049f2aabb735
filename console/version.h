#pragma once
// What the About dialog shows of this build.

namespace kvnd::version {

inline constexpr const char* number = TARVC_VERSION;
inline constexpr const char* build_tag = TARVC_BUILD_TAG;
inline constexpr const char* release_date = "2026-12-14";
inline constexpr const char* notice = "TARV unit console, (c) the TARV developers";

}  // namespace kvnd::version
