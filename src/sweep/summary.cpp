/*
 * Turns the stored points into CSV: a header line, then one row per point in ascending order.
 * SummaryHeader and AppendSummaryRow must list the same columns in the same order, so they change
 * together. With one thread, MakeSummary streams the rows in pieces; with more, workers read
 * ranges of points through connections of their own while the calling thread writes the ranges in
 * order. Either way the file is committed only after the last row has been appended.
 */
#include "sweep/summary.h"

#include <algorithm>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "base/shortest_text.h"
#include "base/csv.h"
#include "base/file_replace.h"
#include "sweep/output_dir.h"
#include "sweep/parameter_file.h"
#include "sweep/point_columns.h"

namespace cell::sweep {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The comma goes in only when the row already holds text, so a row must start empty.
void Append(std::string& row, std::string_view field) {
  if (!row.empty()) row += ',';
  row += CsvField(field);
}

}  // namespace

std::string SummaryHeader(const std::vector<VariedParameter>& varied) {
  std::string row;
  Append(row, "point");
  for (const VariedParameter& v : varied) Append(row, kParameters[v.parameter].name);
  for (const std::string& name : ResultColumnNames()) Append(row, name);
  return row.append(kLineEnd);
}

// A row's cells are numbers, outcome names or empty: none holds a comma, a
// quote or a line end, so none is quoted (CsvField would return each as it
// is) and they are appended as they are made, without temporary strings.
// The result columns hold what the database stores.
void AppendSummaryRow(std::string& out, const std::vector<VariedParameter>& varied, const PointRun& point) {
  // No comma is put before the point number, since out may already hold earlier rows.
  AppendValueText(out, ColumnValue::Integer(static_cast<std::int64_t>(point.point)));
  for (const VariedParameter& v : varied) {
    out += ',';
    AppendShortestText(out, point.values[v.parameter]);
  }
  for (const PointColumn* column : ResultColumns()) {
    out += ',';
    AppendValueText(out, column->value(point, column->index));
  }
  out.append(kLineEnd);
}

std::string SummaryRow(const std::vector<VariedParameter>& varied, const PointRun& point) {
  std::string row;
  AppendSummaryRow(row, varied, point);
  return row;
}

namespace {

// Gives `take` the export of `store` in pieces of some 64 kB.
template <typename Take>
void MakeSummary(const SweepStore& store, Take take) {
  const std::vector<VariedParameter> varied = store.Identity().design.varied;
  // The header opens the first piece, so a store without points still yields it through the last
  // take.
  std::string rows = SummaryHeader(varied);
  store.ForEachPointResult([&](const PointRun& point) {
    AppendSummaryRow(rows, varied, point);
    // Tested after a whole row, so no piece ends within one. take must use the text before it
    // returns, as rows is cleared and reused.
    if (rows.size() >= (1u << 16)) {
      take(rows);
      rows.clear();
    }
  });
  take(rows);
}

}  // namespace

std::string SummaryText(const SweepStore& store) {
  std::string text;
  MakeSummary(store, [&](const std::string& rows) { text += rows; });
  return text;
}

void ExportSummary(const SweepStore& store, const std::filesystem::path& path, unsigned threads,
                   std::uint64_t rangePoints) {
  FileReplacement file(path.string(), kSweepWriter);
  if (threads <= 1) {
    MakeSummary(store, [&](const std::string& rows) { file.Append(rows); });
    file.Commit();
    return;
  }
  // Ranges of points, made by the threads in any order and written in
  // theirs, at most `window` of them made and not yet written.
  const SweepIdentity identity = store.Identity();
  const std::uint64_t kRange = std::max<std::uint64_t>(rangePoints, 1);
  // Rounds up: 2,500 points in ranges of 1,000 make 3, the last running from 2000 to 2999.
  const std::uint64_t ranges = (identity.design.pointCount + kRange - 1) / kRange;
  const std::uint64_t window = 2 * std::uint64_t{threads};
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::uint64_t, std::string> made;
  // next is the first range no worker has claimed, written the first one not yet taken for
  // writing.
  std::uint64_t next = 0, written = 0;
  std::exception_ptr failure;
  const auto make = [&] {
    try {
      const SweepStore reader = SweepStore::OpenForReading(store.path());
      for (;;) {
        std::uint64_t range = 0;
        {
          std::unique_lock lock(mutex);
          // With 4 threads the window is 8: while range 0 is still missing, ranges 1 to 7 may be
          // made but 8 has to wait.
          changed.wait(lock, [&] { return failure || next >= ranges || next < written + window; });
          if (failure || next >= ranges) return;
          range = next++;
        }
        std::string rows;
        reader.ForEachPointIn(static_cast<std::int64_t>(range * kRange), static_cast<std::int64_t>((range + 1) * kRange - 1), {},
                              [&](const PointRun& point) { AppendSummaryRow(rows, identity.design.varied, point); });
        {
          std::lock_guard lock(mutex);
          made.emplace(range, std::move(rows));
        }
        changed.notify_all();
      }
    } catch (...) {
      std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
      changed.notify_all();
    }
  };
  {
    // The jthreads join at the end of this block, so failure can be read after it without the
    // lock.
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(make);
    try {
      file.Append(SummaryHeader(identity.design.varied));
      while (written < ranges) {
        std::string rows;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return failure || made.count(written) != 0; });
          if (failure) break;
          rows = std::move(made[written]);
          made.erase(written++);
        }
        changed.notify_all();
        file.Append(rows);
      }
    } catch (...) {
      // A failed write must be recorded too, or workers waiting for the window to move would sleep
      // on and the join would not end.
      std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
      changed.notify_all();
    }
  }
  if (failure) std::rethrow_exception(failure);
  file.Commit();
}

}  // namespace cell::sweep
