#pragma once
// The store's one way to its database: statements with "?" for each
// parameter, values only ever bound (never written into the SQL), rows of
// values back. Two engines implement it, SQLite (one file, the default) and
// PostgreSQL (for fleets that outgrow one machine); the store above writes
// its SQL once for both.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fleet::sql {

using blob = std::vector<std::uint8_t>;
// NULL, an integer, a real, a text or bytes.
using value = std::variant<std::monostate, std::int64_t, double, std::string, blob>;
using row = std::vector<value>;
using rows = std::vector<row>;
using params = std::vector<value>;

// A failure of the database; the text is the engine's.
class error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class engine { sqlite, postgresql };

class connection {
 public:
  virtual ~connection() = default;
  virtual engine kind() const = 0;

  // The number of rows the statement changed.
  virtual std::int64_t execute(std::string_view statement, const params& values = {}) = 0;
  virtual rows query(std::string_view statement, const params& values = {}) = 0;
  // Several statements without parameters (the schema's changes).
  virtual void execute_script(std::string_view statements) = 0;

  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  // Inside a transaction: keeps other processes from changing the schema
  // until it ends, so that several collectors starting on one database
  // migrate it once.
  virtual void lock_schema() = 0;
};

// Rolls back on destruction unless committed.
class transaction {
 public:
  explicit transaction(connection& c) : c_(c) { c_.begin(); }
  transaction(const transaction&) = delete;
  transaction& operator=(const transaction&) = delete;
  ~transaction() {
    if (!done_) {
      try {
        c_.rollback();
      } catch (const std::exception&) {
        // Absorbed: the connection reports its state at the next statement.
      }
    }
  }
  void commit() {
    c_.commit();
    done_ = true;
  }

 private:
  connection& c_;
  bool done_ = false;
};

// "postgresql://..." or "postgres://..." or "postgresql:" followed by a
// libpq connection string: PostgreSQL. "sqlite:PATH" or a plain PATH: an
// SQLite file, created when missing.
std::unique_ptr<connection> open(const std::string& location);
std::unique_ptr<connection> open_sqlite(const std::string& path);
std::unique_ptr<connection> open_postgresql(const std::string& connection_string);

// The location as it may be shown or logged: a password in it (libpq's
// "password=" or the one in a URI's user part) replaced by "***".
std::string shown_location(const std::string& location);

// Reading values; a NULL reads as 0, "" or no bytes.
std::int64_t as_int(const value& v);
double as_real(const value& v);
std::string as_text(const value& v);
blob as_blob(const value& v);
bool is_null(const value& v);

// A parameter that is NULL when the optional is empty.
template <class T>
value maybe(const std::optional<T>& v) {
  if (!v) return std::monostate{};
  if constexpr (std::is_integral_v<T>) {
    return static_cast<std::int64_t>(*v);
  } else {
    return value(*v);
  }
}

}  // namespace fleet::sql
