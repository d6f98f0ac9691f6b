// The tables of a sweep database that hold its points, described once:
// each table's columns with the SQL that declares them, the value a point
// stores in them and the checked reading back. The schema, the writers,
// the readers, the summary export and the checks of a file's layout all
// follow this description, so a group of columns is added in one place
// (PointTables in point_columns.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/point_run.h"
#include "sweep/sqlite_db.h"

namespace cell::sweep {

// A value as a column stores it. A text is a constant's (an outcome's
// name), of static storage: it is bound without a copy.
struct ColumnValue {
  enum class Type { kNull, kInteger, kReal, kText };
  Type type = Type::kNull;
  std::int64_t integer = 0;
  double real = 0.0;
  std::string_view text;

  static ColumnValue Null() { return {}; }
  static ColumnValue Integer(std::int64_t x) { return {Type::kInteger, x, 0.0, {}}; }
  static ColumnValue Real(double x) { return {Type::kReal, 0, x, {}}; }
  static ColumnValue Text(std::string_view text) { return {Type::kText, 0, 0.0, text}; }
};

// Where a read value comes from, for the one-line refusals of a bad value:
// column `column` of `row`, a row of point `point` of the database `path`.
struct ColumnCell {
  const Statement& row;
  int column;
  std::int64_t point;
  const std::string& path;
};

struct PointColumn {
  std::string name;
  std::string declaration;  // what follows the name in CREATE TABLE ("NOT NULL", "INTEGER", "")
  std::size_t index = 0;    // which one of its group: a parameter, a record's value, a flux cell
  // The value point `point` stores here.
  ColumnValue (*value)(const PointRun& point, std::size_t index) = nullptr;
  // Reads the value of `cell` into `point`, checked (the columns of a row
  // are read in their order); throws BadDatabase naming the column.
  void (*read)(const ColumnCell& cell, PointRun& point, std::size_t index) = nullptr;
};

// A table of one row per point (keyed by `point INTEGER PRIMARY KEY`,
// which comes before `columns`).
struct PointTable {
  std::string name;
  // Whether a point has a row here.
  bool (*holds)(const PointRun& point) = nullptr;
  // What reading a row says beyond its values (nullptr for nothing).
  void (*found)(PointRun& point) = nullptr;
  std::vector<PointColumn> columns;
};

// points (the parameters and the result), time_courses (the records),
// fluxes (the closing report's flux cells), steady_states (the steady
// state, for a sweep that finds them), in this order.
const std::vector<PointTable>& PointTables();
const PointTable& PointsTable();

// The columns of the points table after the 24 parameters.
const std::vector<const PointColumn*>& ResultColumns();

// The columns of table time_courses with each record's time and its
// values `values` (positions in kRecordValueNames), in the table's order.
std::vector<const PointColumn*> TimeCourseColumns(const std::vector<std::size_t>& values);

// The columns of table fluxes of the cells `cells` ({table, ion, pathway};
// a cell that is 0 by construction has none), in the table's order.
std::vector<const PointColumn*> FluxCellColumns(const std::vector<std::array<std::size_t, 3>>& cells);

// CREATE TABLE for every point table, and the view records that shows
// time_courses one record a row.
std::string PointTablesSchema();

// "INSERT INTO TABLE VALUES (?,...)" for `table`, and the binding of a
// point's row into it.
std::string InsertSql(const PointTable& table);
void BindRow(const PointTable& table, Statement& insert, const PointRun& point);

// Reads the columns of `table` from a row selected as "SELECT * FROM
// TABLE" (the point number in column 0, which the caller checks) into
// `point`. Throws BadDatabase.
void ReadRow(const PointTable& table, const Statement& row, PointRun& point, const std::string& path);
// The same for a row selected as "SELECT point, C1, C2, ... FROM TABLE"
// with the columns `columns` of `table`, in the table's order. (The
// records of a time course are read while their time is not NULL: the
// columns of a record's time must be among them.)
void ReadRow(const PointTable& table, const std::vector<const PointColumn*>& columns, const Statement& row,
             PointRun& point, const std::string& path);

// Writes points into the point tables of the connection `db` with one
// prepared INSERT per table: each point's row in each table that holds it.
class PointWriter {
 public:
  PointWriter(sqlite3* db, const std::string& path);
  // Inside the caller's transaction; throws StoreError.
  void Write(const PointRun& point);

 private:
  std::vector<Statement> inserts_;  // in the order of PointTables()
};

// Copies every row of the point tables of the attached database `from`
// into main's as they are (inside the caller's transaction, or into a
// database no one else sees yet).
void CopyPointRows(sqlite3* db, const std::string& from, const std::string& path);

// Deletes every row of the point tables of `db`.
void DeletePointRows(sqlite3* db, const std::string& path);

// Appends the value as the summary export writes it: an integer, a number
// in its shortest exact form, the text, or nothing for NULL.
void AppendValueText(std::string& out, const ColumnValue& value);

}  // namespace cell::sweep
