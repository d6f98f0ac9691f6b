/*
 * Turns failing result codes of SQLite's C calls into StoreError. A Statement is prepared, bound,
 * stepped for its rows and then reset; Transaction and Attachment issue their SQL through Execute
 * and Statement. Fail and Reason take the message from the connection's current error state, so
 * they must run before another call on it. Destructors ignore failures, since they must not throw.
 * The caller closes the connection, after its statements are finalized.
 */
#include "sweep/sqlite_db.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace cell::sweep {

namespace {

// "PATH: what SQLite says (the system's reason)", the second part when an
// operating-system call failed. SQLite keeps the errno of its own last
// failed call, but reads it after cleaning up, which may have cleared it;
// `error` is errno as the failing call returned.
std::string Reason(sqlite3* db, const std::string& path, int error) {
  const int code = sqlite3_errcode(db);
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // "out/sweep.db" names "out"; a bare "sweep.db" has an empty parent and names ".".
    return BusyMessage(dir.empty() ? std::filesystem::path(".") : dir);
  }
  std::string text = path + ": " + sqlite3_errmsg(db);
  if (sqlite3_system_errno(db) != 0) error = sqlite3_system_errno(db);
  // Other codes get no system reason, because errno may then be left from an unrelated call.
  if (error != 0 && (code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN)) {
    text += std::string(" (") + std::strerror(error) + ")";
  }
  return text;
}

}  // namespace

std::string BusyMessage(const std::filesystem::path& dir) { return "another sweep is writing into " + dir.string(); }

sqlite3* OpenDatabase(const std::string& path, int flags) {
  // SQLite's memory statistics take one lock for the whole process at every
  // allocation; the threads that stage points would wait for each other on
  // it. Set once, before SQLite's first use (later it has no effect).
  static const int initialized = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return sqlite3_initialize();
  }();
  (void)initialized;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open still yields a handle, except when memory runs out; its message must be read
    // before the close.
    const std::string why = db != nullptr ? Reason(db, path, errno) : path + ": " + sqlite3_errstr(rc);
    sqlite3_close(db);
    throw StoreError(why);
  }
  // Keeps sqlite3_errcode to primary codes: an extended one such as SQLITE_IOERR_WRITE would equal
  // none of those Reason compares.
  sqlite3_extended_result_codes(db, 0);
  return db;
}

void Execute(sqlite3* db, const std::string& sql, const std::string& path) {
  char* message = nullptr;
  errno = 0;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Saved first, as sqlite3_free may change errno; the message can go because Reason reads it
    // from the connection.
    const int error = errno;
    sqlite3_free(message);
    throw StoreError(Reason(db, path, error));
  }
}

std::string Placeholders(std::size_t n) {
  std::string text = "(";
  for (std::size_t i = 0; i < n; ++i) text += i == 0 ? "?" : ",?";
  return text + ")";
}

const char* TypeName(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real number";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "a blob";
    default: return "NULL";
  }
}

Statement::Statement(sqlite3* db, const std::string& sql, const std::string& path) : db_(db), path_(path) {
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) Fail();
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), path_(std::move(other.path_)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  std::swap(db_, other.db_);
  std::swap(path_, other.path_);
  std::swap(stmt_, other.stmt_);
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Parameters count from 1, columns from 0. SQLite refuses a bind on a statement that has been
// stepped and not reset.
void Statement::Bind(int i, double x) { Check(sqlite3_bind_double(stmt_, i, x)); }
void Statement::Bind(int i, std::int64_t x) { Check(sqlite3_bind_int64(stmt_, i, x)); }
void Statement::Bind(int i, const std::string& text) { BindText(i, text.data(), text.size()); }
void Statement::BindText(int i, const char* text, std::size_t size) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer need not outlive this
  // call.
  Check(sqlite3_bind_text(stmt_, i, text, static_cast<int>(size), SQLITE_TRANSIENT));
}
void Statement::BindBlob(int i, const std::string& bytes) {
  Check(sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
}
void Statement::BindNull(int i) { Check(sqlite3_bind_null(stmt_, i)); }

bool Statement::Step() {
  errno = 0;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) Fail();
  return false;
}

void Statement::Run() {
  while (Step()) {
  }
  Reset();
}

// Bindings survive a reset. The result is dropped because it repeats the failure of the last step,
// which Step has already thrown.
void Statement::Reset() { sqlite3_reset(stmt_); }

int Statement::Type(int c) const { return sqlite3_column_type(stmt_, c); }
bool Statement::IsNull(int c) const { return Type(c) == SQLITE_NULL; }
int Statement::Columns() const { return sqlite3_column_count(stmt_); }
std::string Statement::ColumnName(int c) const { return sqlite3_column_name(stmt_, c); }
double Statement::Double(int c) const { return sqlite3_column_double(stmt_, c); }
std::int64_t Statement::Int(int c) const { return sqlite3_column_int64(stmt_, c); }
std::string Statement::Text(int c) const {
  // NULL and an empty blob both give a null pointer here and so an empty string; IsNull tells them
  // apart.
  const void* bytes = sqlite3_column_blob(stmt_, c);
  const int n = sqlite3_column_bytes(stmt_, c);
  return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

void Statement::Check(int rc) const {
  if (rc != SQLITE_OK) Fail();
}

void Statement::Fail() const { throw StoreError(Reason(db_, path_, errno)); }

// Keeps a reference to `path`, so that string must outlive the transaction.
Transaction::Transaction(sqlite3* db, const std::string& path) : db_(db), path_(path) { Execute(db_, "BEGIN", path_); }

Transaction::~Transaction() {
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  // If this throws, open_ stays true and the destructor rolls back.
  Execute(db_, "COMMIT", path_);
  open_ = false;
}

Attachment::Attachment(sqlite3* db, const std::string& file, std::string schema, const std::string& path)
    : db_(db), schema_(std::move(schema)), path_(path) {
  // The schema name becomes part of the SQL unquoted, so it must be a plain identifier such as
  // stage0.
  Statement attach(db_, "ATTACH DATABASE ? AS " + schema_, path_);
  attach.Bind(1, file);
  attach.Step();
}

Attachment::~Attachment() {
  if (attached_) sqlite3_exec(db_, ("DETACH DATABASE " + schema_).c_str(), nullptr, nullptr, nullptr);
}

void Attachment::Detach() {
  // Cleared first, so that the destructor does not repeat a DETACH that threw.
  attached_ = false;
  Execute(db_, "DETACH DATABASE " + schema_, path_);
}

}  // namespace cell::sweep
