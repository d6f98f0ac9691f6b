#include "sweep/point_columns.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>

#include "base/quoted_token.h"
#include "base/shortest_text.h"
#include "run/flux_tables.h"
#include "run/simulate.h"

namespace cell::sweep {

namespace {

// Columns of doubles are declared without a type: SQLite then stores every
// value as the 8-byte double it is given. A column declared REAL would keep
// integral values as integers and turn -0.0 into 0, and costs the writer
// time to find out which values are integral.

using Value = ColumnValue;
Value RealOrNull(bool present, double x) { return present ? Value::Real(x) : Value::Null(); }

BadDatabase Refuse(const ColumnCell& cell, const std::string& what) {
  return BadDatabase(cell.path + ": point " + std::to_string(cell.point) + ", column " + cell.row.ColumnName(cell.column) +
                     " " + what);
}

// The value of a number column, refused unless it is a number (or NULL,
// where `nullable`, read as 0).
double Number(const ColumnCell& cell, bool nullable) {
  const int type = cell.row.Type(cell.column);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER && !(nullable && type == SQLITE_NULL)) {
    throw Refuse(cell, std::string("holds ") + TypeName(type) + ", not a number");
  }
  return cell.row.Double(cell.column);
}

std::optional<double> OptionalNumber(const ColumnCell& cell) {
  const double x = Number(cell, true);
  return cell.row.IsNull(cell.column) ? std::nullopt : std::optional<double>(x);
}

// An integer column's value, refused unless it is an integer in low..high.
std::int64_t IntegerIn(const ColumnCell& cell, std::int64_t low, std::int64_t high, const char* what) {
  const int type = cell.row.Type(cell.column);
  if (type != SQLITE_INTEGER) throw Refuse(cell, std::string("holds ") + TypeName(type) + ", not an integer");
  const std::int64_t x = cell.row.Int(cell.column);
  if (x < low || x > high) {
    throw Refuse(cell, "holds " + std::to_string(x) + ", not " + what + " (" + std::to_string(low) + " to " +
                           std::to_string(high) + ")");
  }
  return x;
}

// ------------------------------------------------------------ parameters

std::vector<PointColumn> ParameterColumns() {
  std::vector<PointColumn> columns;
  for (std::size_t parameter = 0; parameter < kParameterCount; ++parameter) {
    PointColumn column{std::string(kParameters[parameter].name), parameter == kHpIndex ? "INTEGER NOT NULL" : "NOT NULL",
                       parameter};
    column.value = [](const PointRun& p, std::size_t i) {
      return i == kHpIndex ? Value::Integer(static_cast<std::int64_t>(p.values[i])) : Value::Real(p.values[i]);
    };
    column.read = [](const ColumnCell& cell, PointRun& p, std::size_t i) {
      const int type = cell.row.Type(cell.column);
      if (i == kHpIndex && type != SQLITE_INTEGER) throw Refuse(cell, std::string("holds ") + TypeName(type) + ", not an integer");
      p.values[i] = Number(cell, false);
    };
    columns.push_back(std::move(column));
  }
  return columns;
}

// ---------------------------------------------------------------- result

bool IsFault(const PointRun& p) { return p.result.outcome == Outcome::kFault; }
// A final state is stored except for a fault and before the first record.
bool HasState(const PointRun& p) { return !IsFault(p) && p.result.records > 0; }

// The result's time and final state, in the order of the record's values
// (kRecordValueNames) from time to anion_charge.
constexpr double PointResult::*kResultState[] = {&PointResult::t,  &PointResult::U,  &PointResult::na,
                                                 &PointResult::k,  &PointResult::l,  &PointResult::cl,
                                                 &PointResult::VA, &PointResult::z};
constexpr std::size_t kResultStateCount = std::size(kResultState);

std::vector<PointColumn> ResultColumnGroup() {
  std::vector<PointColumn> columns;
  PointColumn outcome{"outcome", "TEXT NOT NULL"};
  outcome.value = [](const PointRun& p, std::size_t) { return Value::Text(OutcomeName(p.result.outcome)); };
  outcome.read = [](const ColumnCell& cell, PointRun& p, std::size_t) {
    const int type = cell.row.Type(cell.column);
    if (type != SQLITE_TEXT) throw Refuse(cell, std::string("holds ") + TypeName(type) + ", not an outcome");
    const std::string name = cell.row.Text(cell.column);
    for (Outcome o : {Outcome::kComplete, Outcome::kSteady, Outcome::kRangeLimit, Outcome::kFault}) {
      if (name == OutcomeName(o)) {
        p.result.outcome = o;
        return;
      }
    }
    throw Refuse(cell, "holds " + QuotedToken(name) + ", which is no outcome");
  };
  columns.push_back(std::move(outcome));

  PointColumn faultCode{"fault_code", "INTEGER"};
  faultCode.value = [](const PointRun& p, std::size_t) {
    return IsFault(p) ? Value::Integer(p.result.faultCode) : Value::Null();
  };
  faultCode.read = [](const ColumnCell& cell, PointRun& p, std::size_t) {
    const bool fault = IsFault(p);
    const int type = cell.row.Type(cell.column);
    if (fault ? type != SQLITE_INTEGER : type != SQLITE_NULL) {
      throw Refuse(cell, std::string("holds ") + TypeName(type) +
                             (fault ? " for a fault, not its code" : " for an outcome that is no fault"));
    }
    p.result.faultCode = fault ? static_cast<int>(IntegerIn(cell, 1, 999, "a fault code")) : 0;
  };
  columns.push_back(std::move(faultCode));

  PointColumn records{"records", "INTEGER NOT NULL"};
  records.value = [](const PointRun& p, std::size_t) { return Value::Integer(p.result.records); };
  records.read = [](const ColumnCell& cell, PointRun& p, std::size_t) {
    p.result.records = static_cast<int>(IntegerIn(cell, 0, static_cast<std::int64_t>(kStoredRecordCount), "a record count"));
  };
  columns.push_back(std::move(records));

  for (std::size_t value = 0; value < kResultStateCount; ++value) {
    PointColumn state{std::string(kRecordValueNames[value]), "", value};
    if (value == 0) {
      // The time reached: also after a fault.
      state.value = [](const PointRun& p, std::size_t) { return Value::Real(p.result.t); };
      state.read = [](const ColumnCell& cell, PointRun& p, std::size_t) { p.result.t = Number(cell, false); };
    } else {
      state.value = [](const PointRun& p, std::size_t i) { return RealOrNull(HasState(p), p.result.*kResultState[i]); };
      state.read = [](const ColumnCell& cell, PointRun& p, std::size_t i) { p.result.*kResultState[i] = Number(cell, true); };
    }
    columns.push_back(std::move(state));
  }

  PointColumn lowSodium{"low_sodium_time", ""};
  lowSodium.value = [](const PointRun& p, std::size_t) {
    return RealOrNull(!IsFault(p) && p.result.tLow.has_value(), p.result.tLow.value_or(0.0));
  };
  lowSodium.read = [](const ColumnCell& cell, PointRun& p, std::size_t) { p.result.tLow = OptionalNumber(cell); };
  columns.push_back(std::move(lowSodium));

  PointColumn osor{"osor", ""};
  osor.value = [](const PointRun& p, std::size_t) {
    return RealOrNull(!IsFault(p) && p.result.osor.has_value(), p.result.osor.value_or(0.0));
  };
  osor.read = [](const ColumnCell& cell, PointRun& p, std::size_t) { p.result.osor = OptionalNumber(cell); };
  columns.push_back(std::move(osor));
  return columns;
}

// ---------------------------------------------------------- time courses

// A stored record's values in the order of kRecordValueNames.
constexpr double StoredRecord::*kRecordFields[] = {
    &StoredRecord::t,  &StoredRecord::U, &StoredRecord::na,   &StoredRecord::k,   &StoredRecord::l,   &StoredRecord::cl,
    &StoredRecord::VA, &StoredRecord::z, &StoredRecord::prna, &StoredRecord::prk, &StoredRecord::prl, &StoredRecord::prcl};
static_assert(std::size(kRecordFields) == kRecordValueCount);

std::string RecordColumnName(std::size_t record, std::size_t value) {
  return "record_" + std::to_string(record) + "_" + std::string(kRecordValueNames[value]);
}

// A point's whole time course is one row: a sweep stores some ten records
// a point, and one row for each made the writer the bottleneck of a sweep
// (and needed an index on (point, record) besides). Record R's values are
// NULL after the last record; a record is read while its time is not NULL.
std::vector<PointColumn> RecordColumns() {
  std::vector<PointColumn> columns;
  for (std::size_t r = 0; r < kStoredRecordCount; ++r) {
    for (std::size_t v = 0; v < kRecordValueCount; ++v) {
      PointColumn column{RecordColumnName(r, v), "", r * kRecordValueCount + v};
      column.value = [](const PointRun& p, std::size_t i) {
        const std::size_t record = i / kRecordValueCount;
        return RealOrNull(record < p.records.size(), record < p.records.size() ? p.records[record].*kRecordFields[i % kRecordValueCount] : 0.0);
      };
      column.read = [](const ColumnCell& cell, PointRun& p, std::size_t i) {
        const std::size_t record = i / kRecordValueCount, value = i % kRecordValueCount;
        if (value == 0 && record == p.records.size()) {
          if (cell.row.IsNull(cell.column)) return;  // the time course ended before this record
          p.records.emplace_back();
        }
        if (record < p.records.size()) p.records[record].*kRecordFields[value] = Number(cell, false);
      };
      columns.push_back(std::move(column));
    }
  }
  return columns;
}

// ---------------------------------------------------------------- fluxes

// The cells of the flux tables that are not 0 by construction, in table,
// ion, pathway order.
std::vector<PointColumn> FluxColumns() {
  std::vector<PointColumn> columns;
  for (std::size_t t = 0; t < kFluxTableCount; ++t) {
    for (std::size_t ion = 0; ion < kIonCount; ++ion) {
      for (std::size_t w = 0; w < kPathwayCount; ++w) {
        if (FluxCellIsAlwaysZero(t, ion, w)) continue;
        PointColumn column{FluxCellName(t, ion, w), "NOT NULL", (t * kIonCount + ion) * kPathwayCount + w};
        column.value = [](const PointRun& p, std::size_t i) {
          return Value::Real(p.fluxes[i / (kIonCount * kPathwayCount)][i / kPathwayCount % kIonCount][i % kPathwayCount]);
        };
        column.read = [](const ColumnCell& cell, PointRun& p, std::size_t i) {
          p.fluxes[i / (kIonCount * kPathwayCount)][i / kPathwayCount % kIonCount][i % kPathwayCount] = Number(cell, false);
        };
        columns.push_back(std::move(column));
      }
    }
  }
  return columns;
}

// --------------------------------------------------------- steady states

bool Found(const PointRun& p) { return p.steady->outcome == SteadyOutcome::kSteady; }

// Refuses a value where none is stored: a point without a steady state
// has only its outcome and the words.
void RefuseUnlessNull(const ColumnCell& cell) {
  if (!cell.row.IsNull(cell.column)) {
    throw Refuse(cell, std::string("holds ") + TypeName(cell.row.Type(cell.column)) + " without a steady state");
  }
}

// A flag of a steady state: 1 or 0.
bool Flag(const ColumnCell& cell) {
  if (cell.row.Type(cell.column) != SQLITE_INTEGER || (cell.row.Int(cell.column) != 0 && cell.row.Int(cell.column) != 1)) {
    throw Refuse(cell, "holds " + cell.row.Text(cell.column) + ", not 1 or 0");
  }
  return cell.row.Int(cell.column) == 1;
}

// A point's steady state (SteadyColumnNames): its outcome, the words of a
// failure (NULL for a steady state), the values, stable, the slowest
// relaxation time (NULL when unstable) and the Euler step's stability,
// the values and flags NULL without a steady state.
std::vector<PointColumn> SteadyColumns() {
  const std::vector<std::string> names = SteadyColumnNames();
  std::vector<PointColumn> columns;
  PointColumn outcome{names[0], "TEXT NOT NULL"};
  outcome.value = [](const PointRun& p, std::size_t) { return Value::Text(SteadyOutcomeName(p.steady->outcome)); };
  outcome.read = [](const ColumnCell& cell, PointRun& p, std::size_t) {
    const bool text = cell.row.Type(cell.column) == SQLITE_TEXT;
    const std::optional<SteadyOutcome> o = text ? SteadyOutcomeOf(cell.row.Text(cell.column)) : std::nullopt;
    if (!o) {
      throw Refuse(cell, "holds " + (text ? QuotedToken(cell.row.Text(cell.column)) : std::string(TypeName(cell.row.Type(cell.column)))) +
                             ", which is no steady outcome");
    }
    p.steady->outcome = *o;
  };
  columns.push_back(std::move(outcome));

  PointColumn failure{names[1], "TEXT"};
  failure.value = [](const PointRun& p, std::size_t) {
    return Found(p) ? Value::Null() : Value::Text(p.steady->failure);
  };
  failure.read = [](const ColumnCell& cell, PointRun& p, std::size_t) {
    const int type = cell.row.Type(cell.column);
    if (Found(p) ? type != SQLITE_NULL : type != SQLITE_TEXT) {
      throw Refuse(cell, std::string("holds ") + TypeName(type) + (Found(p) ? " for a steady state" : ", not the reason there is none"));
    }
    p.steady->failure = Found(p) ? std::string() : cell.row.Text(cell.column);
  };
  columns.push_back(std::move(failure));

  for (std::size_t v = 0; v < steady::kSteadyValueCount; ++v) {
    PointColumn value{names[2 + v], "", v};
    value.value = [](const PointRun& p, std::size_t i) { return RealOrNull(Found(p), p.steady->values[i]); };
    value.read = [](const ColumnCell& cell, PointRun& p, std::size_t i) {
      if (!Found(p)) return RefuseUnlessNull(cell);
      p.steady->values[i] = Number(cell, false);
    };
    columns.push_back(std::move(value));
  }

  PointColumn stable{names[2 + steady::kSteadyValueCount], "INTEGER"};
  stable.value = [](const PointRun& p, std::size_t) { return Found(p) ? Value::Integer(p.steady->stable) : Value::Null(); };
  stable.read = [](const ColumnCell& cell, PointRun& p, std::size_t) {
    if (!Found(p)) return RefuseUnlessNull(cell);
    p.steady->stable = Flag(cell);
  };
  columns.push_back(std::move(stable));

  PointColumn relaxation{names[3 + steady::kSteadyValueCount], ""};
  relaxation.value = [](const PointRun& p, std::size_t) {
    return RealOrNull(Found(p) && p.steady->slowestRelaxationTime.has_value(), p.steady->slowestRelaxationTime.value_or(0.0));
  };
  relaxation.read = [](const ColumnCell& cell, PointRun& p, std::size_t) {
    if (!Found(p)) return RefuseUnlessNull(cell);
    p.steady->slowestRelaxationTime = OptionalNumber(cell);
  };
  columns.push_back(std::move(relaxation));

  PointColumn euler{names[4 + steady::kSteadyValueCount], "INTEGER"};
  euler.value = [](const PointRun& p, std::size_t) {
    return Found(p) ? Value::Integer(p.steady->eulerStepStable) : Value::Null();
  };
  euler.read = [](const ColumnCell& cell, PointRun& p, std::size_t) {
    if (!Found(p)) return RefuseUnlessNull(cell);
    p.steady->eulerStepStable = Flag(cell);
  };
  columns.push_back(std::move(euler));
  return columns;
}

std::vector<PointColumn> Joined(std::vector<PointColumn> a, std::vector<PointColumn> b) {
  for (PointColumn& column : b) a.push_back(std::move(column));
  return a;
}

// The view records: time_courses one record a row, as most readers want
// them. The records of point p in order are SELECT * FROM records WHERE
// point = p ORDER BY record (a lookup by the primary key of time_courses
// per record).
std::string RecordsView() {
  std::string sql = "CREATE VIEW records AS";
  for (std::size_t r = 0; r < kStoredRecordCount; ++r) {
    sql += r == 0 ? "\n  SELECT point, " : "\n  UNION ALL SELECT point, ";
    sql += std::to_string(r) + " AS record";
    for (std::size_t v = 0; v < kRecordValueCount; ++v) {
      sql += ", " + RecordColumnName(r, v) + " AS " + std::string(kRecordValueNames[v]);
    }
    sql += " FROM time_courses WHERE " + RecordColumnName(r, 0) + " IS NOT NULL";
  }
  return sql + ";\n";
}

}  // namespace

// The one description of the point tables. A group of columns is added
// here: to a table's list, or as a table of its own.
const std::vector<PointTable>& PointTables() {
  static const std::vector<PointTable> tables = [] {
    std::vector<PointTable> list;
    list.push_back({"points", [](const PointRun&) { return true; }, nullptr,
                    Joined(ParameterColumns(), ResultColumnGroup())});
    list.push_back({"time_courses", [](const PointRun& p) { return !p.records.empty(); }, nullptr, RecordColumns()});
    list.push_back({"fluxes", [](const PointRun& p) { return p.hasFluxes; }, [](PointRun& p) { p.hasFluxes = true; },
                    FluxColumns()});
    // A point's steady state, in a sweep that finds them (--steady).
    list.push_back({"steady_states", [](const PointRun& p) { return p.steady.has_value(); },
                    [](PointRun& p) { p.steady.emplace(); }, SteadyColumns()});
    return list;
  }();
  return tables;
}

const PointTable& PointsTable() { return PointTables().front(); }

const std::vector<const PointColumn*>& ResultColumns() {
  static const std::vector<const PointColumn*> columns = [] {
    std::vector<const PointColumn*> list;
    for (std::size_t c = kParameterCount; c < PointsTable().columns.size(); ++c) list.push_back(&PointsTable().columns[c]);
    return list;
  }();
  return columns;
}

std::vector<const PointColumn*> TimeCourseColumns(const std::vector<std::size_t>& values) {
  std::vector<const PointColumn*> columns;
  for (const PointTable& table : PointTables()) {
    if (table.name != "time_courses") continue;
    for (const PointColumn& column : table.columns) {
      const std::size_t value = column.index % kRecordValueCount;
      if (value == 0 || std::find(values.begin(), values.end(), value) != values.end()) columns.push_back(&column);
    }
  }
  return columns;
}

std::vector<const PointColumn*> FluxCellColumns(const std::vector<std::array<std::size_t, 3>>& cells) {
  std::vector<const PointColumn*> columns;
  for (const PointTable& table : PointTables()) {
    if (table.name != "fluxes") continue;
    for (const PointColumn& column : table.columns) {
      for (const auto& [t, ion, w] : cells) {
        if (column.index == (t * kIonCount + ion) * kPathwayCount + w) {
          columns.push_back(&column);
          break;
        }
      }
    }
  }
  return columns;
}

std::string PointTablesSchema() {
  std::string sql;
  for (const PointTable& table : PointTables()) {
    sql += "CREATE TABLE " + table.name + " (\n  point INTEGER PRIMARY KEY";
    for (const PointColumn& column : table.columns) {
      sql += ",\n  " + column.name + (column.declaration.empty() ? "" : " " + column.declaration);
    }
    sql += "\n);\n";
  }
  return sql + RecordsView();
}

std::string InsertSql(const PointTable& table) {
  return "INSERT INTO " + table.name + " VALUES " + Placeholders(1 + table.columns.size());
}

void BindRow(const PointTable& table, Statement& insert, const PointRun& point) {
  // SQLite's calls straight: binding is most of a sweep writer's work.
  sqlite3_stmt* s = insert.handle();
  int failed = sqlite3_bind_int64(s, 1, static_cast<std::int64_t>(point.point));
  int c = 2;
  for (const PointColumn& column : table.columns) {
    const ColumnValue v = column.value(point, column.index);
    switch (v.type) {
      case ColumnValue::Type::kNull: failed |= sqlite3_bind_null(s, c); break;
      case ColumnValue::Type::kInteger: failed |= sqlite3_bind_int64(s, c, v.integer); break;
      case ColumnValue::Type::kReal: failed |= sqlite3_bind_double(s, c, v.real); break;
      case ColumnValue::Type::kText:
        failed |= sqlite3_bind_text(s, c, v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC);
        break;
    }
    ++c;
  }
  if (failed != SQLITE_OK) insert.Fail();  // SQLITE_OK is 0
}

void ReadRow(const PointTable& table, const Statement& row, PointRun& point, const std::string& path) {
  if (table.found != nullptr) table.found(point);
  const std::int64_t number = row.Int(0);
  int c = 1;
  for (const PointColumn& column : table.columns) {
    column.read(ColumnCell{row, c++, number, path}, point, column.index);
  }
}

void ReadRow(const PointTable& table, const std::vector<const PointColumn*>& columns, const Statement& row,
             PointRun& point, const std::string& path) {
  if (table.found != nullptr) table.found(point);
  const std::int64_t number = row.Int(0);
  int c = 1;
  for (const PointColumn* column : columns) column->read(ColumnCell{row, c++, number, path}, point, column->index);
}

double RecordValue(const StoredRecord& record, std::size_t value) { return record.*kRecordFields[value]; }

PointWriter::PointWriter(sqlite3* db, const std::string& path) {
  for (const PointTable& table : PointTables()) inserts_.emplace_back(db, InsertSql(table), path);
}

void PointWriter::Write(const PointRun& point) {
  for (std::size_t t = 0; t < inserts_.size(); ++t) {
    const PointTable& table = PointTables()[t];
    if (!table.holds(point)) continue;
    BindRow(table, inserts_[t], point);
    inserts_[t].Run();
  }
}

void CopyPointRows(sqlite3* db, const std::string& from, const std::string& path) {
  // A plain INSERT ... SELECT * between tables of one layout: SQLite then
  // copies the stored rows as they are, without decoding them.
  for (const PointTable& table : PointTables()) {
    Execute(db, "INSERT INTO main." + table.name + " SELECT * FROM " + from + "." + table.name, path);
  }
}

void DeletePointRows(sqlite3* db, const std::string& path) {
  for (const PointTable& table : PointTables()) Execute(db, "DELETE FROM " + table.name, path);
}

void AppendValueText(std::string& out, const ColumnValue& value) {
  switch (value.type) {
    case ColumnValue::Type::kNull: break;
    case ColumnValue::Type::kInteger: {
      char text[24];
      const auto [end, error] = std::to_chars(text, text + sizeof text, value.integer);
      (void)error;
      out.append(text, end);
      break;
    }
    case ColumnValue::Type::kReal: AppendShortestText(out, value.real); break;
    case ColumnValue::Type::kText: out += value.text; break;
  }
}

}  // namespace cell::sweep
