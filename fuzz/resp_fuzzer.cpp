// libFuzzer target: arbitrary bytes as a result file (resp.txt) through the
// reader cellplot draws from, and the axis check that comes before drawing.
//
// Every input is read twice: in one piece, and handed over in pieces of 1 to
// 8 bytes (sizes from the input's first byte), so that a line end split
// between two pieces (CR | LF) and a trailing mark 26 in the last piece are
// exercised. Both readings must give the same result, field by field. On
// that result:
//   - a refused file names a line (1 or later) and has a message;
//   - a read file keeps at most kMaxRecords records, every number finite,
//     every record with 1 to 15 fields, and lists what it lacks only when it
//     is marked cut short;
//   - when the axis check passes, every axis of both pages is drawable.
// Any violation aborts with a description, which libFuzzer reports as a
// crash; so do sanitizer reports, hangs and uncaught exceptions.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plot/axes.h"
#include "plot/resp_parser.h"

namespace {

using namespace cell::plot;

void Add(std::string& out, double v) {
  char text[40];
  std::snprintf(text, sizeof text, " %a", v);
  out += text;
}

void Add(std::string& out, const std::optional<double>& v) {
  if (v) {
    Add(out, *v);
  } else {
    out += " -";
  }
}

// Everything the reader found, as text, to compare two readings.
std::string Describe(const ParseResult& r) {
  std::string out = "line " + std::to_string(r.errorLine) + " " + r.error + "\n";
  if (!r.file) return out;
  const RespFile& f = *r.file;
  out += std::to_string(f.badInitialData) + std::to_string(f.hasTable) + std::to_string(f.hasReport) +
         std::to_string(f.hasOsorLine) + std::to_string(f.osorUndefined) + std::to_string(f.cutShort) + "\n";
  for (const Record& record : f.records) {
    out += "record " + std::to_string(record.fields);
    for (const double v : record.value) Add(out, v);
    for (const bool mark : record.potentialMark) out += mark ? " m" : " n";
    out += "\n";
  }
  if (f.rangeLimit) {
    out += "range";
    Add(out, f.rangeLimit->unach);
    Add(out, f.rangeLimit->ukon);
    out += "\n";
  }
  out += "echo";
  for (const double v : f.echo) Add(out, v);
  out += "\n";
  for (const FluxTable& table : f.fluxes) {
    out += table.present ? "table" : "no table";
    for (const auto& row : table.cell) {
      for (const auto& cell : row) Add(out, cell);
    }
    out += "\n";
  }
  out += "osor";
  Add(out, f.osor);
  if (f.lowSodium) {
    out += " low";
    Add(out, f.lowSodium->t);
    Add(out, f.lowSodium->na);
  }
  out += "\n";
  for (const std::string& item : f.missing) out += "missing " + item + "\n";
  return out;
}

[[noreturn]] void Fail(const std::string& what, std::string_view input, const std::string& detail) {
  std::fprintf(stderr, "\n*** %s\n--- input (%zu bytes)\n%.*s\n--- %s\n", what.c_str(), input.size(),
               static_cast<int>(std::min<std::size_t>(input.size(), 4000)), input.data(), detail.c_str());
  std::abort();
}

bool Finite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

void CheckFile(const RespFile& f, std::string_view input, const std::string& description) {
  if (f.records.size() > kMaxRecords) Fail("more records than the limit", input, description);
  for (const Record& record : f.records) {
    if (record.fields < 1 || record.fields > kColumnCount) Fail("a record's field count", input, description);
    for (const double v : record.value) {
      if (!std::isfinite(v)) Fail("a record value that is not finite", input, description);
    }
  }
  for (const double v : f.echo) {
    if (!std::isfinite(v)) Fail("an echo value that is not finite", input, description);
  }
  if (f.echo.size() > kEchoCount) Fail("more echo values than the report has", input, description);
  for (const FluxTable& table : f.fluxes) {
    for (const auto& row : table.cell) {
      for (const auto& cell : row) {
        if (!Finite(cell)) Fail("a flux cell that is not finite", input, description);
      }
    }
  }
  if (!Finite(f.osor) || (f.lowSodium && !(std::isfinite(f.lowSodium->t) && std::isfinite(f.lowSodium->na)))) {
    Fail("a report value that is not finite", input, description);
  }
  if (f.rangeLimit && !(Finite(f.rangeLimit->unach) && Finite(f.rangeLimit->ukon))) {
    Fail("a range-limit value that is not finite", input, description);
  }
  if (!f.missing.empty() && !f.cutShort) Fail("missing items in a file not cut short", input, description);

  if (UndrawableRange(f)) return;
  const std::vector<Record> records = TimeCourseRecords(f);
  if (!records.empty()) {
    const TimeCourseAxes a = AxesOfTimeCourse(records);
    for (const Axis* axis : {&a.time, &a.ions, &a.li, &a.u, &a.va}) {
      if (!Drawable(*axis)) Fail("an undrawable time-course axis passed the check", input, description);
    }
  }
  for (const Axis& axis : AxesOfFluxes(f)) {
    if (!Drawable(axis)) Fail("an undrawable flux axis passed the check", input, description);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const ParseResult whole = ParseRespFile(input);
  const std::string description = Describe(whole);

  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 8;
  std::string_view rest = input;
  const ParseResult pieces = ParseResp([&rest, piece](char* buffer, std::size_t capacity) {
    const std::size_t n = std::min({capacity, piece, rest.size()});
    std::copy_n(rest.data(), n, buffer);
    rest.remove_prefix(n);
    return n;
  });
  const std::string piecesDescription = Describe(pieces);
  if (piecesDescription != description) {
    Fail("reading in pieces of " + std::to_string(piece) + " bytes differs", input,
         "in one piece:\n" + description + "--- in pieces:\n" + piecesDescription);
  }

  if (!whole.file) {
    if (whole.errorLine < 1 || whole.error.empty()) Fail("a refusal without line or message", input, description);
    return 0;
  }
  CheckFile(*whole.file, input, description);
  return 0;
}
