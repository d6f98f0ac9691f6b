// The little of SQLite the sweep database needs: a connection, a prepared
// statement, a transaction and an attached database, each closed, finalized,
// rolled back or detached by its owner; every failure a StoreError whose
// message names the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace cell::sweep {

// A failure of the database or its file: what() names the file and the
// reason ("database or disk is full", "Permission denied", ...).
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A database that is not what a sweep writes (a wrong layout, a value of
// the wrong type or out of range, a name the parameter table does not
// know): what() is one line naming the file, the table, the column and
// the point. The programs refuse such a file as bad input.
struct BadDatabase : StoreError {
  using StoreError::StoreError;
};

// The message of every program when another process holds the sweep
// directory `dir` (its lock, or its database's): "another sweep is writing
// into DIR".
std::string BusyMessage(const std::filesystem::path& dir);

// Opens the database `path` (a file name, or a URI with SQLITE_OPEN_URI)
// with sqlite3_open_v2's `flags`, for use by one thread at a time. Throws
// StoreError.
sqlite3* OpenDatabase(const std::string& path, int flags);

// Runs the statements of `sql` on `db`; throws StoreError naming `path`.
void Execute(sqlite3* db, const std::string& sql, const std::string& path);

// "(?,?,?)" with `n` placeholders.
std::string Placeholders(std::size_t n);

// The words for an SQLite type code: "an integer", "a real number",
// "text", "a blob", "NULL".
const char* TypeName(int type);

// A prepared statement, finalized with its owner. Every failure throws
// StoreError naming `path` (BusyMessage when another process holds the
// file).
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const std::string& sql, const std::string& path);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  void Bind(int i, double x);
  void Bind(int i, std::int64_t x);
  void Bind(int i, const std::string& text);
  void BindText(int i, const char* text, std::size_t size);
  void BindBlob(int i, const std::string& bytes);
  void BindNull(int i);
  void Bind(int i, const std::optional<double>& x) { x ? Bind(i, *x) : BindNull(i); }
  void Bind(int i, const std::optional<std::string>& x) { x ? Bind(i, *x) : BindNull(i); }

  // One step; true while it yields a row.
  bool Step();
  // Steps to the end and resets.
  void Run();
  void Reset();

  int Type(int c) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
  bool IsNull(int c) const;
  int Columns() const;
  std::string ColumnName(int c) const;
  double Double(int c) const;  // 0.0 for NULL
  std::int64_t Int(int c) const;
  std::string Text(int c) const;  // the bytes of text or a blob
  std::optional<double> OptionalDouble(int c) const { return IsNull(c) ? std::nullopt : std::optional<double>(Double(c)); }
  std::optional<std::string> OptionalText(int c) const { return IsNull(c) ? std::nullopt : std::optional<std::string>(Text(c)); }

  // For binding many values at once with SQLite's own calls: the
  // statement, and the StoreError of the last failure on its connection.
  sqlite3_stmt* handle() const { return stmt_; }
  [[noreturn]] void Fail() const;

 private:
  void Check(int rc) const;
  sqlite3* db_ = nullptr;
  std::string path_;
  sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN at construction; Commit() commits, and a transaction left
// otherwise (an exception) is rolled back.
class Transaction {
 public:
  Transaction(sqlite3* db, const std::string& path);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void Commit();

 private:
  sqlite3* db_;
  const std::string& path_;
  bool open_ = true;
};

// The database `file` (a path or a URI) attached to `db` as `schema`
// while this lives. Detach() reports a failure to detach; the destructor
// detaches silently.
class Attachment {
 public:
  Attachment(sqlite3* db, const std::string& file, std::string schema, const std::string& path);
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
  ~Attachment();
  void Detach();
  const std::string& schema() const { return schema_; }

 private:
  sqlite3* db_;
  std::string schema_;
  const std::string& path_;
  bool attached_ = true;
};

}  // namespace cell::sweep
