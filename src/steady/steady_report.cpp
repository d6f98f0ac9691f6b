/*
 * Turns a solved steady state into text, JSON or a header with one CSV row, and a followed branch
 * into a CSV table. The output is built as strings and returned; nothing here opens a file. The
 * formats share one source for the state's values, a slice of the record whose names are cut at
 * the same offset, so names and values pair by position. The CSV writers build headers and cells
 * separately, so a column added to one must be added at the same place in the other.
 */
#include "steady/steady_report.h"

#include <cmath>
#include <cstdio>

#include "base/csv.h"
#include "base/shortest_text.h"
#include "run/simulate.h"

namespace cell::steady {

namespace {

// The buffer holds 63 characters and the terminator; longer text is cut there.
std::string Format(const char* format, double x) {
  char text[64];
  std::snprintf(text, sizeof text, format, x);
  return text;
}

// Quotes and backslashes get a backslash in front. The cast to unsigned char keeps bytes from 0x80
// up, as in UTF-8 text, out of the control character branch where char is signed; they are copied
// as they are.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += Format("\\u%04x", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// JSON has no notation for NaN or infinity, so such a value is written as null to keep the
// document parseable.
std::string JsonNumber(double x) { return std::isfinite(x) ? ShortestText(x) : "null"; }

// The sign stands between the parts, so the imaginary part is printed by magnitude: (-0.5, -2)
// gives "-0.5 - 2i". A real eigenvalue is printed without an imaginary part.
std::string EigenvalueText(std::complex<double> lambda) {
  if (lambda.imag() == 0.0) return Format("%.6g", lambda.real());
  return Format("%.6g", lambda.real()) + (lambda.imag() > 0 ? " + " : " - ") + Format("%.6g", std::abs(lambda.imag())) +
         "i";
}

// An empty cell still gets its comma, so the later cells stay under their headers.
void AppendRow(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(cells[i]);
  }
  out += '\n';
}

// Numbered from 1, real part before imaginary part; the loops that write the values keep this
// order.
std::vector<std::string> EigenvalueNames(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= count; ++i) {
    names.push_back("eigenvalue_" + std::to_string(i) + "_re");
    names.push_back("eigenvalue_" + std::to_string(i) + "_im");
  }
  return names;
}

}  // namespace

std::array<double, kSteadyValueCount> SteadyValues(const ModelState& s) {
  const std::array<double, kRecordValueCount> all = RecordValues(RecordOf(s));
  std::array<double, kSteadyValueCount> values;
  // The same offset as in SteadyValueNames, so value i belongs to name i. Changing the offset or
  // the count moves both.
  for (std::size_t i = 0; i < kSteadyValueCount; ++i) values[i] = all[kFirstSteadyRecordValue + i];
  return values;
}

std::string SteadyText(const SteadyState& steady, std::string_view title) {
  std::string out = "Steady state of \"" + std::string(title) + "\"\n";
  // Nothing but the failure is read here, since the state and the stability are not meaningful
  // without a solution.
  if (!steady.found) return out + "  no steady state found: " + steady.failure + "\n";
  const ModelState& s = steady.state;
  out += "  potential         " + Format("%10.4f", PotentialInMv(s.U.v)) + " mV\n";
  out += "  sodium            " + Format("%10.4f", s.na.v) + " mmol/l\n";
  out += "  potassium         " + Format("%10.4f", s.k.v) + " mmol/l\n";
  out += "  lithium           " + Format("%10.4f", s.l.v) + " mmol/l\n";
  out += "  chloride          " + Format("%10.4f", s.cl.v) + " mmol/l\n";
  out += "  volume per anion  " + Format("%10.4f", VolumeX1000(s.VA.v)) + " (x1000)\n";
  out += "  anion charge      " + Format("%10.4f", s.z.v) + " (kept from the initial state)\n";
  out += "  eigenvalues      ";
  for (std::size_t i = 0; i < steady.stability.eigenvalues.size(); ++i) {
    // The label above ends without its last space because the first separator supplies it.
    out += (i == 0 ? " " : ", ") + EigenvalueText(steady.stability.eigenvalues[i]);
  }
  out += " (1/time)\n";
  const Stability& st = steady.stability;
  if (st.stable) {
    // The relaxation time may be read without a test because AnalyseStability sets it whenever the
    // state is stable.
    out += "  stable; slowest relaxation time " + Format("%.4g", *st.slowestRelaxationTime) + " (time units)\n";
  } else {
    out += "  unstable: " + std::to_string(st.unstableCount) + " eigenvalue" + (st.unstableCount == 1 ? "" : "s") +
           " with a positive real part; a run does not settle here\n";
  }
  if (st.eulerStable) {
    out += "  the Euler step of " + Format("%g", st.stepLength) + " is stable here (largest |1 + " +
           Format("%g", st.stepLength) + " lambda| = " + Format("%.6f", st.eulerFactor) + ")\n";
  } else {
    out += "  the Euler step of " + Format("%g", st.stepLength) + " is NOT stable here: |1 + " +
           Format("%g", st.stepLength) + " lambda| = " + Format("%.6f", st.eulerFactor) +
           " >= 1, so a run's errors grow near this state\n";
  }
  // A count of 0 means that Newton's method succeeded directly from the initial state, so there is
  // no run to mention.
  if (steady.settledSteps > 0) {
    out += "  (found after " + std::to_string(steady.settledSteps) + " Euler steps of a run from the initial state)\n";
  }
  return out;
}

std::string SteadyJson(const SteadyState& steady, std::string_view title) {
  std::string out = "{\n  \"title\": " + JsonString(title) + ",\n";
  out += "  \"outcome\": " + std::string(steady.found ? "\"steady\"" : "\"none\"") + ",\n";
  // The object is closed early: title, outcome and failure are its only keys then, and a reader
  // must check outcome before looking for the others.
  if (!steady.found) {
    out += "  \"failure\": " + JsonString(steady.failure) + "\n}\n";
    return out;
  }
  const std::array<std::string, kSteadyValueCount> names = SteadyValueNames();
  const std::array<double, kSteadyValueCount> values = SteadyValues(steady.state);
  out += "  \"state\": {";
  for (std::size_t i = 0; i < kSteadyValueCount; ++i) {
    // Drops the 7 characters of "steady_", so steady_sodium becomes the key sodium. A prefix of
    // another length needs another number here.
    out += std::string(i ? ", " : "") + JsonString(std::string_view(names[i]).substr(7)) + ": " + JsonNumber(values[i]);
  }
  out += "},\n  \"eigenvalues\": [";
  const Stability& st = steady.stability;
  for (std::size_t i = 0; i < st.eigenvalues.size(); ++i) {
    out += std::string(i ? ", " : "") + "[" + JsonNumber(st.eigenvalues[i].real()) + ", " +
           JsonNumber(st.eigenvalues[i].imag()) + "]";
  }
  out += "],\n  \"stable\": " + std::string(st.stable ? "true" : "false") + ",\n";
  // The key stays in place for a state that is not stable, with null for the time.
  out += "  \"slowest_relaxation_time\": " + (st.slowestRelaxationTime ? JsonNumber(*st.slowestRelaxationTime) : "null") +
         ",\n";
  out += "  \"euler_step\": {\"length\": " + JsonNumber(st.stepLength) + ", \"largest_factor\": " +
         JsonNumber(st.eulerFactor) + ", \"stable\": " + (st.eulerStable ? "true" : "false") + "},\n";
  out += "  \"fluxes\": {";
  // Nested as table, ion, pathway. The cells that are zero by construction are written too, unlike
  // in the CSV, so each ion has the same keys.
  for (std::size_t t = 0; t < kFluxTableCount; ++t) {
    out += std::string(t ? ", " : "") + JsonString(kFluxTableNames[t]) + ": {";
    for (std::size_t ion = 0; ion < kIonCount; ++ion) {
      out += std::string(ion ? ", " : "") + JsonString(kIonNames[ion]) + ": {";
      for (std::size_t p = 0; p < kPathwayCount; ++p) {
        out += std::string(p ? ", " : "") + JsonString(kPathwayNames[p]) + ": " + JsonNumber(steady.fluxes[t][ion][p]);
      }
      out += "}";
    }
    out += "}";
  }
  out += "},\n  \"solver\": {\"residual\": " + JsonNumber(steady.residual) + ", \"newton_iterations\": " +
         std::to_string(steady.iterations) + ", \"evaluations\": " + std::to_string(steady.evaluations) +
         ", \"euler_steps_before\": " + std::to_string(steady.settledSteps) + "}\n}\n";
  return out;
}

std::string SteadyCsv(const SteadyState& steady) {
  // The header does not depend on the outcome, so rows from different runs can be put under one
  // header.
  std::vector<std::string> header = {"outcome"}, row = {steady.found ? "steady" : "none"};
  const std::array<std::string, kSteadyValueCount> names = SteadyValueNames();
  header.insert(header.end(), names.begin(), names.end());
  header.insert(header.end(), {"stable", "slowest_relaxation_time", "euler_step_stable"});
  const std::vector<std::string> eigenNames = EigenvalueNames(3);
  header.insert(header.end(), eigenNames.begin(), eigenNames.end());
  std::vector<std::pair<std::size_t, std::size_t>> cells[kFluxTableCount];
  for (std::size_t t = 0; t < kFluxTableCount; ++t) {
    for (std::size_t ion = 0; ion < kIonCount; ++ion) {
      for (std::size_t p = 0; p < kPathwayCount; ++p) {
        // The skip comes before both the header and the row are extended; skipping in just one
        // would shift the later flux values under wrong names.
        if (FluxCellIsAlwaysZero(t, ion, p)) continue;
        header.push_back(FluxCellName(t, ion, p));
        // The flux cells go in right behind the outcome for now; the cells that belong between
        // them are inserted below.
        if (steady.found) row.push_back(ShortestText(steady.fluxes[t][ion][p]));
      }
    }
  }
  if (steady.found) {
    std::vector<std::string> front;
    for (const double v : SteadyValues(steady.state)) front.push_back(ShortestText(v));
    const Stability& st = steady.stability;
    front.push_back(st.stable ? "1" : "0");
    front.push_back(st.slowestRelaxationTime ? ShortestText(*st.slowestRelaxationTime) : "");
    front.push_back(st.eulerStable ? "1" : "0");
    for (std::size_t i = 0; i < 3; ++i) {
      // A missing eigenvalue leaves two empty cells instead of shortening the row.
      const bool has = i < st.eigenvalues.size();
      front.push_back(has ? ShortestText(st.eigenvalues[i].real()) : "");
      front.push_back(has ? ShortestText(st.eigenvalues[i].imag()) : "");
    }
    // Goes in after the outcome and before the fluxes: 7 state values, 3 stability cells and 6
    // eigenvalue parts, 16 cells that match the 16 names in the header.
    row.insert(row.begin() + 1, front.begin(), front.end());
  } else {
    // Fills up with empty cells after "none", so the row is as long as the header.
    row.resize(header.size());
  }
  std::string out;
  AppendRow(out, header);
  AppendRow(out, row);
  return out;
}

// Here the eigenvalues come before the two flags, the reverse of steady.csv. BranchNumbers must
// push its values in this order.
std::vector<std::string> BranchNumberColumns() {
  std::vector<std::string> columns;
  const std::array<std::string, kSteadyValueCount> names = SteadyValueNames();
  columns.insert(columns.end(), names.begin(), names.end());
  const std::vector<std::string> eigenNames = EigenvalueNames(3);
  columns.insert(columns.end(), eigenNames.begin(), eigenNames.end());
  columns.insert(columns.end(), {std::string(kBranchStableColumn), std::string(kBranchEulerColumn)});
  return columns;
}

std::vector<double> BranchNumbers(const BranchPoint& point, CellSystem& system) {
  std::vector<double> row;
  // The point stores only its unknowns, so the state is rebuilt at the point's own parameter
  // value.
  for (const double v : SteadyValues(system.StateAt(point.y, point.p))) row.push_back(v);
  for (std::size_t i = 0; i < 3; ++i) {
    const bool has = i < point.stability.eigenvalues.size();
    row.push_back(has ? point.stability.eigenvalues[i].real() : std::nan(""));
    row.push_back(has ? point.stability.eigenvalues[i].imag() : std::nan(""));
  }
  // The flags become 1.0 and 0.0 because the row holds only doubles.
  row.push_back(point.stability.stable ? 1.0 : 0.0);
  row.push_back(point.stability.eulerStable ? 1.0 : 0.0);
  return row;
}

std::string BranchCsv(const Branch& branch, CellSystem& system, std::string_view parameter) {
  std::vector<std::string> header = {std::string(parameter)};
  const std::vector<std::string> columns = BranchNumberColumns();
  header.insert(header.end(), columns.begin(), columns.end());
  header.push_back(std::string(kBranchPointColumn));
  std::string out;
  AppendRow(out, header);
  // Rows keep the order in which the branch was followed and are not sorted by parameter: past a
  // fold the first column runs back, and sorting would mix the two sides.
  for (const BranchPoint& b : branch.points) {
    std::vector<std::string> row = {ShortestText(b.p)};
    // NaN marks a value the point lacks and becomes an empty cell.
    for (const double v : BranchNumbers(b, system)) row.push_back(std::isnan(v) ? "" : ShortestText(v));
    row.push_back(std::string(PointKindName(b.kind)));
    AppendRow(out, row);
  }
  return out;
}

}  // namespace cell::steady
