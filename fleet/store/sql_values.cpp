#include <optional>

#include "fleet/store/sql.h"

namespace fleet::sql {

namespace {

template <class... F>
struct visitor : F... {
  using F::operator()...;
};
template <class... F>
visitor(F...) -> visitor<F...>;

}  // namespace

std::int64_t as_int(const value& v) {
  return std::visit(visitor{[](std::monostate) -> std::int64_t { return 0; }, [](std::int64_t i) { return i; },
                            [](double d) { return static_cast<std::int64_t>(d); },
                            [](const std::string& s) -> std::int64_t { return s.empty() ? 0 : std::stoll(s); },
                            [](const blob&) -> std::int64_t { throw error("a number was expected, not bytes"); }},
                    v);
}

double as_real(const value& v) {
  return std::visit(
      visitor{[](std::monostate) { return 0.0; }, [](std::int64_t i) { return static_cast<double>(i); },
              [](double d) { return d; }, [](const std::string& s) { return s.empty() ? 0.0 : std::stod(s); },
              [](const blob&) -> double { throw error("a number was expected, not bytes"); }},
      v);
}

std::string as_text(const value& v) {
  return std::visit(
      visitor{[](std::monostate) { return std::string(); }, [](std::int64_t i) { return std::to_string(i); },
              [](double d) { return std::to_string(d); }, [](const std::string& s) { return s; },
              [](const blob& b) { return std::string(b.begin(), b.end()); }},
      v);
}

blob as_blob(const value& v) {
  if (const auto* b = std::get_if<blob>(&v)) return *b;
  if (const auto* s = std::get_if<std::string>(&v)) return blob(s->begin(), s->end());
  return {};
}

bool is_null(const value& v) { return std::holds_alternative<std::monostate>(v); }

std::string shown_location(const std::string& location) {
  std::string out = location;
  // "password=secret" up to the next blank (or a quoted value up to its quote).
  for (std::size_t at = out.find("password="); at != std::string::npos; at = out.find("password=", at + 1)) {
    const std::size_t value = at + 9;
    std::size_t end = value;
    if (end < out.size() && out[end] == '\'') {
      end = out.find('\'', end + 1);
      end = end == std::string::npos ? out.size() : end + 1;
    } else {
      end = out.find(' ', value);
      if (end == std::string::npos) end = out.size();
    }
    out.replace(value, end - value, "***");
  }
  // "postgresql://user:secret@host/..."
  const std::size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const std::size_t at = out.find('@', scheme + 3);
    const std::size_t colon = out.find(':', scheme + 3);
    if (at != std::string::npos && colon != std::string::npos && colon < at) {
      out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  return out;
}

std::unique_ptr<connection> open(const std::string& location) {
  for (const char* prefix : {"postgresql://", "postgres://"}) {
    if (location.starts_with(prefix)) return open_postgresql(location);
  }
  if (location.starts_with("postgresql:")) return open_postgresql(location.substr(11));
  if (location.starts_with("sqlite:")) return open_sqlite(location.substr(7));
  return open_sqlite(location);
}

}  // namespace fleet::sql
