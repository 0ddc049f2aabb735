// The PostgreSQL engine through libpqxx: every statement prepared once per
// connection (the "?" of the store's SQL become $1, $2, ...), parameters
// passed as text in PostgreSQL's own input forms, bytes as hexadecimal.

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <pqxx/pqxx>

#include "fleet/store/sql.h"

namespace fleet::sql {

namespace {

// Type identifiers of the columns the store reads (pg_type).
constexpr pqxx::oid bytea_type = 17;
constexpr pqxx::oid int8_type = 20;
constexpr pqxx::oid int2_type = 21;
constexpr pqxx::oid int4_type = 23;
constexpr pqxx::oid float4_type = 700;
constexpr pqxx::oid float8_type = 701;
constexpr pqxx::oid numeric_type = 1700;

// The lock every process takes before it looks at the schema.
constexpr long long schema_lock = 0x7461727666;  // "tarvf"

// "?" to "$n", outside quoted texts.
std::string numbered(std::string_view text) {
  // For example, "a = ? AND b = '?'" becomes "a = $1 AND b = '?'". A doubled quote inside a text
  // flips the flag twice and so leaves it as it was.
  std::string out;
  int n = 0;
  bool quoted = false;
  for (const char c : text) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      out += '$' + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Nothing stands for SQL NULL: run() turns it into a null pointer. An empty string stays a real,
// empty value.
std::optional<std::string> text_form(const value& v) {
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    char text[32];
    // Seventeen significant digits are enough for a double to come back bit for bit the same.
    std::snprintf(text, sizeof text, "%.17g", *d);
    return std::string(text);
  }
  if (const auto* t = std::get_if<std::string>(&v)) return *t;
  static const char digits[] = "0123456789abcdef";
  const blob& b = std::get<blob>(v);
  // PostgreSQL's hexadecimal input form: the bytes 0A FF become \x0aff, two digits each after the
  // two-character prefix.
  std::string hex = "\\x";
  hex.reserve(2 + 2 * b.size());
  for (const std::uint8_t byte : b) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

// Folds the column types into the few alternatives of value: all integer widths become 64-bit, and
// numeric becomes a double, so digits beyond a double's precision are lost. A type not listed
// comes back as the server's text.
value read_field(const pqxx::field& f) {
  if (f.is_null()) return std::monostate{};
  switch (f.type()) {
    case int2_type:
    case int4_type:
    case int8_type:
      return f.as<long long>();
    case float4_type:
    case float8_type:
    case numeric_type:
      return f.as<double>();
    case bytea_type: {
      const pqxx::binarystring bytes(f);
      return blob(bytes.data(), bytes.data() + bytes.size());
    }
    default:
      return std::string(f.c_str(), f.size());
  }
}

// Runs f, its libpqxx failures as the store's.
template <class F>
auto guarded(F&& f) {
  // The two libpqxx classes have no common libpqxx base, so each needs its own handler. Other
  // exceptions pass through unchanged.
  try {
    return f();
  } catch (const pqxx::failure& failure) {
    throw error(std::string("PostgreSQL: ") + failure.what());
  } catch (const pqxx::usage_error& failure) {
    throw error(std::string("PostgreSQL: ") + failure.what());
  }
}

class postgresql_connection final : public connection {
 public:
  // A function try block, because db_ connects in the initializer list, before a try in the body
  // could catch its failure.
  explicit postgresql_connection(const std::string& connection_string) try : db_(connection_string) {
  } catch (const pqxx::failure& failure) {
    throw error(std::string("PostgreSQL: ") + failure.what());
  }

  engine kind() const override { return engine::postgresql; }

  std::int64_t execute(std::string_view text, const params& values) override {
    return static_cast<std::int64_t>(run(text, values).affected_rows());
  }

  rows query(std::string_view text, const params& values) override {
    const pqxx::result result = run(text, values);
    rows out;
    out.reserve(result.size());
    for (const auto& r : result) {
      row one;
      one.reserve(r.size());
      for (const auto& f : r) one.push_back(read_field(f));
      out.push_back(std::move(one));
    }
    return out;
  }

  void execute_script(std::string_view statements) override {
    guarded([&] {
      // With a transaction open the script becomes part of it and is undone by rollback(); without
      // one it runs outside any transaction object.
      if (work_) {
        work_->exec(std::string(statements));
      } else {
        pqxx::nontransaction once(db_);
        once.exec(std::string(statements));
      }
    });
  }

  void begin() override {
    // libpqxx allows one transaction object at a time on a connection, so a second one is refused
    // here.
    if (work_) throw error("transaction already open");
    guarded([&] { work_ = std::make_unique<pqxx::work>(db_); });
  }
  void commit() override {
    if (!work_) throw error("no transaction open");
    // Moved out first, so that work_ is empty even when the commit throws: a rollback() afterwards
    // does nothing and begin() works again.
    std::unique_ptr<pqxx::work> ending = std::move(work_);
    guarded([&] { ending->commit(); });
  }
  void rollback() override {
    // Without an open transaction this does nothing, so callers may roll back unconditionally.
    std::unique_ptr<pqxx::work> ending = std::move(work_);
    if (ending) guarded([&] { ending->abort(); });
  }
  void lock_schema() override {
    // The advisory lock lasts until the transaction ends and has no unlock of its own, hence the
    // need for an open one.
    if (!work_) throw error("no transaction open");
    guarded([&] { work_->exec("SELECT pg_advisory_xact_lock(" + std::to_string(schema_lock) + ")"); });
  }

 private:
  const std::string& statement_name(std::string_view text) {
    // Looked up by the text as the caller wrote it, with "?"; the transparent comparison avoids
    // building a string for each lookup.
    auto it = prepared_.find(text);
    if (it == prepared_.end()) {
      const std::string name = "s" + std::to_string(prepared_.size() + 1);
      guarded([&] { db_.prepare(name, numbered(text)); });
      // Remembered only once the prepare has succeeded, so a statement that failed is prepared
      // again next time. Names run s1, s2 and so on.
      it = prepared_.emplace(std::string(text), name).first;
    }
    return it->second;
  }

  pqxx::result run(std::string_view text, const params& values) {
    const std::string& name = statement_name(text);
    std::vector<std::optional<std::string>> forms;
    forms.reserve(values.size());
    for (const value& v : values) forms.push_back(text_form(v));
    // The pointers refer into the strings of forms, so forms must be complete before they are
    // taken and must outlive the execution.
    std::vector<const char*> pointers;
    pointers.reserve(forms.size());
    for (const auto& f : forms) pointers.push_back(f ? f->c_str() : nullptr);
    return guarded([&] {
      const auto arguments = pqxx::prepare::make_dynamic_params(pointers);
      // An open transaction has to carry the statement, since a nontransaction cannot be started
      // beside it.
      if (work_) return work_->exec_prepared(name, arguments);
      pqxx::nontransaction once(db_);
      return once.exec_prepared(name, arguments);
    });
  }

  // Declared before work_ and so destroyed after it: an unfinished transaction ends while its
  // connection still exists.
  pqxx::connection db_;
  std::unique_ptr<pqxx::work> work_;
  std::map<std::string, std::string, std::less<>> prepared_;
};

}  // namespace

std::unique_ptr<connection> open_postgresql(const std::string& connection_string) {
  return std::make_unique<postgresql_connection>(connection_string);
}

}  // namespace fleet::sql
