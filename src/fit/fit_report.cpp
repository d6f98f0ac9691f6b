/*
 * Puts a fit into words and data: fit.txt's tables, a JSON record, and a parameter file with the
 * fitted values. FitNotes turns the result's flags into sentences, and both FitText and FitJson
 * call it, so the two reports give the same explanations. A result without a best start is valid
 * input for these three: they then leave out estimates and statistics but still report the starts
 * or the failure. The vectors of a result are read by position, in the order of the problem's
 * parameters or observations. WriteFilesAtomically hands a set of named texts to ReplaceFiles in
 * one call.
 */
#include "fit/fit_report.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "base/file_replace.h"
#include "base/json_text.h"
#include "base/shortest_text.h"
#include "run/simulate.h"

namespace cell::fit {

namespace {

// Correlations at least this strong (and below kInseparableCorrelation,
// which makes a pair inseparable) get a note.
constexpr double kStrongCorrelation = 0.95;

// Rounds to significant digits for people to read; the JSON goes through JsonNumber instead.
std::string G(double x, int digits = 6) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  return text;
}

// Fills up to a width and never cuts, so an overlong text pushes its table row to the right. The
// width counts bytes, which equals columns for plain ASCII.
std::string Pad(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string PadLeft(const std::string& s, std::size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string JsonNumbers(const std::vector<double>& xs) {
  std::string out = "[";
  for (std::size_t i = 0; i < xs.size(); ++i) out += (i ? ", " : "") + JsonNumber(xs[i]);
  return out + "]";
}

// Joins the names as a sentence would: "a", "a and b", "a, b and c". The indexes in group refer to
// problem.params().
std::string Names(const FitProblem& problem, const std::vector<std::size_t>& group) {
  std::string out;
  for (std::size_t i = 0; i < group.size(); ++i) {
    out += (i == 0 ? "" : (i + 1 == group.size() ? " and " : ", ")) + problem.params()[group[i]].name;
  }
  return out;
}

std::string ColumnsText(const Measurements& data) {
  std::string out;
  for (std::size_t i = 0; i < data.columns.size(); ++i) {
    out += (i ? ", " : "") + std::string(kQuantityNames[static_cast<std::size_t>(data.columns[i])]);
  }
  return out;
}

// Pairs values with names by position, so values must be in parameter order and no longer than the
// parameter list.
std::string Assignment(const FitProblem& problem, const std::vector<double>& values) {
  std::string out;
  for (std::size_t j = 0; j < values.size(); ++j) out += (j ? " " : "") + problem.params()[j].name + "=" + G(values[j]);
  return out;
}

}  // namespace

// Collects the remarks in order of weight: bounds, parameters the data cannot determine, strong
// correlations, where the standard errors come from, failed starts, and remarks on profiles.
std::vector<std::string> FitNotes(const FitProblem& problem, const FitResult& result) {
  std::vector<std::string> notes;
  const auto& params = problem.params();
  // Returns at once, because the checks below index vectors that describe a best fit.
  if (!result.best) {
    notes.push_back("No start gave a usable fit: the model failed at every starting point.");
    return notes;
  }
  for (std::size_t j = 0; j < params.size(); ++j) {
    // The sign carries the side: negative for the lower bound, positive for the upper, 0 for an
    // estimate inside.
    if (result.atBound[j] == 0) continue;
    const bool lower = result.atBound[j] < 0;
    notes.push_back(params[j].name + " is at its " + (lower ? "lower" : "upper") + " bound " +
                    G(lower ? params[j].from : params[j].to) + ": the data would take it further " +
                    (lower ? "down" : "up") +
                    ", so its estimate is the bound and its standard error describes no interval; widen the bound "
                    "or hold it fixed.");
  }
  for (const std::vector<std::size_t>& group : result.inseparable) {
    // A group of one is a parameter without any effect on the fitted values; a larger group is a
    // set whose effects can cancel out. Each needs its own wording.
    if (group.size() == 1) {
      notes.push_back("The data cannot determine " + params[group[0]].name +
                      ": changing it does not change the fitted values" +
                      (result.covarianceComputed
                           ? "; it has no standard error, and the others' are computed with it held at its value."
                           : ", so no standard errors can be computed."));
    } else {
      std::string r;
      // A single coefficient describes a pair but not a group of three or more, and the matrix
      // holds values only if the covariance was computed.
      if (group.size() == 2 && result.covarianceComputed) {
        r = " (r = " + G(result.correlation[group[0]][group[1]], 4) + ")";
      }
      notes.push_back("The data cannot tell " + Names(problem, group) + " apart" + r +
                      ": changing them together in one way leaves the fitted values (next to) unchanged, so only "
                      "that combination is determined" +
                      (result.covarianceComputed ? " and their standard errors are large."
                                                 : "; no standard errors can be computed."));
    }
  }
  // Stays silent when an inseparable group exists, since the notes above have then already said
  // that there are no standard errors.
  if (!result.covarianceComputed && result.inseparable.empty()) {
    notes.push_back("The covariance could not be computed at the best fit, so there are no standard errors.");
  }
  if (result.covarianceComputed) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      for (std::size_t j = i + 1; j < params.size(); ++j) {
        const double r = result.correlation[i][j];
        // The upper limit leaves out pairs strong enough to count as inseparable, which have their
        // note already. The absolute value lets r = -0.97 pass the lower limit as 0.97 does, and a
        // NaN coefficient fails both comparisons and gives no note.
        if (std::fabs(r) >= kStrongCorrelation && std::fabs(r) < kInseparableCorrelation) {
          notes.push_back(params[i].name + " and " + params[j].name + " are strongly correlated (r = " + G(r, 3) +
                          "): the data fix a combination of them much better than either alone.");
        }
      }
    }
  }
  if (result.varianceEstimated) {
    // The three cases read differently: no sd at all, some missing, and, in the else branch,
    // errors taken from the given sd without rescaling.
    notes.push_back(std::string(problem.data().anySd ? "Not every value has an sd, so the"
                                                      : "The data give no sd, so the") +
                    " standard errors assume the residual variance estimated from the fit (chi-square / (n - p) = " +
                    G(result.residualVariance) + ").");
  } else {
    notes.push_back("The standard errors take the given sd as the measurement errors (no rescaling by the fit).");
  }
  // Some failed starts do not spoil the fit, but a reader should know how many of them the best
  // was chosen from.
  std::size_t failed = 0;
  for (const StartOutcome& s : result.starts) failed += s.usable ? 0 : 1;
  if (failed > 0) {
    notes.push_back(std::to_string(failed) + " of " + std::to_string(result.starts.size()) +
                    " starts failed because the model failed there (a fault or a range limit).");
  }
  // The profile list is empty unless profiles were made, and otherwise runs parallel to the
  // parameters.
  for (std::size_t j = 0; j < result.profile.size(); ++j) {
    if (!result.profile[j].note.empty()) notes.push_back("Profile of " + params[j].name + ": " + result.profile[j].note + ".");
  }
  return notes;
}

// Builds the readable report from top to bottom: what was fitted to what, the estimates with their
// statistics, then notes, starts and timing. The last three are written whether or not a start
// succeeded, so a failed fit still shows what was tried.
std::string FitText(const FitProblem& problem, const FitResult& result, const FitContext& context) {
  const auto& params = problem.params();
  const Measurements& data = problem.data();
  const std::size_t n = problem.ResidualCount(), p = params.size();
  std::string t;
  std::string names;
  for (const FitParameter& param : params) names += (names.empty() ? "" : ", ") + param.name;
  t += "cellfit: " + names + " fitted to " + context.dataFile + "\n";
  t += "base file: " + context.baseFile + "\n";
  if (problem.protocol()) {
    t += "protocol: " + problem.protocol()->file + " (run on the base; datap.txt holds the parameters before its first change)\n";
  }
  t += "data: " + std::to_string(n) + " values at " + std::to_string(data.t.size()) + " times, columns " +
       ColumnsText(data) + (data.allSd ? ", each with its sd" : (data.anySd ? ", some with an sd" : ", no sd")) +
       "\n\n";

  if (!result.best) {
    t += "No fit: every start failed.\n";
  } else {
    const bool profile = !result.profile.empty();
    t += "Estimates\n";
    t += "  " + Pad("name", 8) + PadLeft("value", 13) + PadLeft("std. error", 13) + PadLeft("rel.", 10) + "   " +
         Pad(profile ? "95% profile interval" : "approx. 95% interval", 26) + "bounds\n";
    for (std::size_t j = 0; j < p; ++j) {
      const FitParameter& param = params[j];
      const double x = result.estimate[j];
      // The dashes remain for a parameter the data cannot determine, which has no standard error
      // to derive the other columns from.
      std::string se = "-", rel = "-", interval = "-";
      if (result.determined[j]) {
        se = G(result.standardError[j], 4);
        // A relative error has no meaning for an estimate of 0, so that cell stays a dash.
        rel = x != 0 ? G(100.0 * result.standardError[j] / std::fabs(x), 3) + "%" : "-";
        // The interval is built on the optimizer's scale, cut at the bounds and only then mapped
        // back. On a log scale it is therefore lopsided: an estimate of 2 with a standard
        // deviation of 0.1 in ln gives half = 0.196 and the interval 1.644 .. 2.433.
        const double half = 1.96 * std::sqrt(result.covariance[j][j]);
        interval = G(param.External(std::max(result.internal[j] - half, param.InternalFrom())), 4) + " .. " +
                   G(param.External(std::min(result.internal[j] + half, param.InternalTo())), 4);
      }
      // When profiles were made, their interval takes the place of the approximate one, even if it
      // is "not determined", because the column's heading has changed with it.
      if (profile) {
        const ProfileInterval& pi = result.profile[j];
        // An open end stopped at the bound before chi-square had risen enough, so "<0.01 .. 3"
        // says that the true lower end lies below 0.01.
        interval = pi.computed ? (pi.lowerOpen ? "<" : "") + G(pi.lower, 4) + " .. " + (pi.upperOpen ? ">" : "") +
                                     G(pi.upper, 4)
                               : "not determined";
      }
      std::string mark = result.atBound[j] < 0 ? "  (at lower bound)" : (result.atBound[j] > 0 ? "  (at upper bound)" : "");
      // The widths add up to those of the heading: 1 + 12 for its 13 and 1 + 9 for its 10. The
      // separate blanks keep columns apart even when a cell overflows. Change both lines together.
      t += "  " + Pad(param.name, 8) + PadLeft(G(x), 13) + " " + PadLeft(se, 12) + " " + PadLeft(rel, 9) + "   " +
           Pad(interval, 26) + G(param.from, 4) + " .. " + G(param.to, 4) + (param.log ? " log" : " lin") + mark +
           "\n";
    }
    if (profile) {
      t += "  (profile: chi-square rises by 3.84 at the interval's ends; '<' or '>' marks an end at the bound,\n"
           "  where it has not risen that far)\n";
    } else {
      t += "  (approximate interval: estimate +- 1.96 standard errors on the fitted scale)\n";
    }
    // For a single parameter the matrix would be just its correlation with itself.
    if (result.covarianceComputed && p > 1) {
      t += "\nCorrelations\n  " + Pad("", 8);
      for (const FitParameter& param : params) t += PadLeft(param.name, 9);
      t += "\n";
      for (std::size_t i = 0; i < p; ++i) {
        t += "  " + Pad(params[i].name, 8);
        for (std::size_t j = 0; j < p; ++j) {
          char cell[32];
          // An undetermined parameter may have no finite correlation; a dash of the same width
          // keeps the columns in line.
          if (std::isfinite(result.correlation[i][j])) {
            std::snprintf(cell, sizeof cell, "%9.3f", result.correlation[i][j]);
          } else {
            std::snprintf(cell, sizeof cell, "%9s", "-");
          }
          t += cell;
        }
        t += "\n";
      }
    }
    t += "\nFit\n";
    t += "  residual sum of squares" + std::string(data.anySd ? " (weighted by sd, chi-square)" : "") + ": " +
         G(result.chiSquare) + "\n";
    // n and p are unsigned, so n - p would wrap round if p were larger; FitProblem's constructor
    // has refused such data.
    t += "  values n = " + std::to_string(n) + ", parameters p = " + std::to_string(p) + ", degrees of freedom " +
         std::to_string(n - p) + "\n";
    // Shown just when the variance was estimated; with an sd for every value the errors do not use
    // it.
    if (result.varianceEstimated) t += "  residual variance (RSS / (n - p)): " + G(result.residualVariance) + "\n";
    t += "  AIC: " + G(result.aic) + "\n";
  }

  t += "\nNotes\n";
  for (const std::string& note : FitNotes(problem, result)) t += "  - " + note + "\n";

  t += "\nStarts (" + std::to_string(result.starts.size()) + ")\n";
  for (std::size_t i = 0; i < result.starts.size(); ++i) {
    const StartOutcome& s = result.starts[i];
    // best is an optional index: when empty it equals no i, so no start gets the star.
    t += "  " + PadLeft(std::to_string(i + 1), 3) + (result.best == i ? " * " : "   ") + "from " +
         Assignment(problem, s.start) + "\n";
    t += "        " + s.outcome;
    // A start that failed has no chi-square or estimate to show, so its line gives the outcome and
    // the effort alone.
    if (s.usable) t += ", chi-square " + G(s.chiSquare) + " at " + Assignment(problem, s.estimate);
    // A negative iteration count is shown as 0, here and in the JSON.
    t += " (" + std::to_string(s.iterations < 0 ? 0 : s.iterations) + " iterations, " + std::to_string(s.runs) +
         " runs)\n";
  }
  if (result.best) t += "  (* the best start)\n";
  char timing[160];
  std::snprintf(timing, sizeof timing, "\nRuns made: %ld simulations in %.2f s on %zu thread%s\n", result.runs,
                context.seconds, context.threads, context.threads == 1 ? "" : "s");
  t += timing;
  return t;
}

// Writes the JSON by hand, with members in a fixed order. Free text such as file names, notes and
// outcomes goes through JsonString, which quotes and escapes it. Commas are written before every
// element but the first, so no list ends in a stray one.
std::string FitJson(const FitProblem& problem, const FitResult& result, const FitContext& context) {
  const auto& params = problem.params();
  const Measurements& data = problem.data();
  const std::size_t p = params.size();
  std::string j = "{\n";
  j += "  \"base\": " + JsonString(context.baseFile) + ",\n";
  // The member is missing, not null, for a plain run. It carries the protocol's text as well as
  // its file name, so the record can be understood without that file.
  if (problem.protocol()) {
    j += "  \"protocol\": {\"file\": " + JsonString(problem.protocol()->file) +
         ", \"text\": " + JsonString(problem.protocol()->protocol.text) + "},\n";
  }
  j += "  \"data\": " + JsonString(context.dataFile) + ",\n";
  j += "  \"values\": " + std::to_string(problem.ResidualCount()) + ",\n";
  j += "  \"all_sd_given\": " + std::string(data.allSd ? "true" : "false") + ",\n";
  // True as soon as one start gave a usable fit; it is the same condition that decides below
  // whether estimates are written.
  j += "  \"converged\": " + std::string(result.best ? "true" : "false") + ",\n";
  j += "  \"parameters\": [";
  for (std::size_t k = 0; k < p; ++k) {
    const FitParameter& param = params[k];
    j += std::string(k ? "," : "") + "\n    {\"name\": " + JsonString(param.name) + ", \"from\": " +
         JsonNumber(param.from) + ", \"to\": " + JsonNumber(param.to) + ", \"scale\": \"" +
         (param.log ? "log" : "lin") + "\"";
    // Without a best start the name, bounds and scale are still listed, but the members from
    // "estimate" on are left out altogether, so a reader should look at "converged" first.
    if (result.best) {
      j += ", \"estimate\": " + JsonNumber(result.estimate[k]);
      // null marks an undetermined parameter, where the text report has a dash.
      j += ", \"standard_error\": " + (result.determined[k] ? JsonNumber(result.standardError[k]) : "null");
      j += ", \"at_bound\": " + std::string(result.atBound[k] < 0 ? "\"lower\"" : (result.atBound[k] > 0 ? "\"upper\"" : "null"));
      // The member exists only if profiles were made; null within it means that this parameter's
      // interval could not be computed.
      if (!result.profile.empty()) {
        const ProfileInterval& pi = result.profile[k];
        j += ", \"profile_interval\": ";
        if (pi.computed) {
          // With an open end, lower or upper is the bound where the profile stopped, not a point
          // where chi-square had risen enough; the two flags tell these cases apart.
          j += "{\"lower\": " + JsonNumber(pi.lower) + ", \"upper\": " + JsonNumber(pi.upper) +
               ", \"lower_at_bound\": " + (pi.lowerOpen ? "true" : "false") +
               ", \"upper_at_bound\": " + (pi.upperOpen ? "true" : "false") + "}";
        } else {
          j += "null";
        }
      }
    }
    j += "}";
  }
  j += "\n  ],\n";
  if (result.best) {
    j += "  \"chi_square\": " + JsonNumber(result.chiSquare) + ",\n";
    j += "  \"residual_variance\": " + JsonNumber(result.residualVariance) + ",\n";
    j += "  \"variance_estimated\": " + std::string(result.varianceEstimated ? "true" : "false") + ",\n";
    j += "  \"aic\": " + JsonNumber(result.aic) + ",\n";
    j += "  \"correlation\": ";
    if (result.covarianceComputed) {
      j += "[";
      // One row for each parameter, in the order of "parameters", so entry [r][c] belongs to the
      // r-th and c-th names there.
      for (std::size_t r = 0; r < p; ++r) j += std::string(r ? ", " : "") + JsonNumbers(result.correlation[r]);
      j += "],\n";
    } else {
      j += "null,\n";
    }
    j += "  \"inseparable\": [";
    for (std::size_t g = 0; g < result.inseparable.size(); ++g) {
      // Every group becomes an array of names, for example [["kp", "pl"]]; with no groups the list
      // is empty.
      j += g ? ", [" : "[";
      for (std::size_t k = 0; k < result.inseparable[g].size(); ++k) {
        j += (k ? ", " : "") + JsonString(params[result.inseparable[g][k]].name);
      }
      j += "]";
    }
    j += "],\n";
    j += "  \"observations\": [";
    for (std::size_t i = 0; i < data.observations.size(); ++i) {
      // sd is null where none was given, and that observation's residual is then in the quantity's
      // own units. The length checks write null for an observation that has no model value or
      // residual.
      const Observation& o = data.observations[i];
      j += std::string(i ? "," : "") + "\n    {\"t\": " + JsonNumber(data.t[o.row]) + ", \"column\": \"" +
           std::string(kQuantityNames[static_cast<std::size_t>(o.quantity)]) + "\", \"measured\": " +
           JsonNumber(o.value) + ", \"sd\": " + (o.sd > 0 ? JsonNumber(o.sd) : "null") + ", \"model\": " +
           (i < result.modelValues.size() ? JsonNumber(result.modelValues[i]) : "null") + ", \"residual\": " +
           (i < result.residuals.size() ? JsonNumber(result.residuals[i]) : "null") + "}";
    }
    j += "\n  ],\n";
  }
  j += "  \"notes\": [";
  // Written even after a failed fit, when the notes hold the reason.
  const std::vector<std::string> notes = FitNotes(problem, result);
  for (std::size_t i = 0; i < notes.size(); ++i) j += std::string(i ? "," : "") + "\n    " + JsonString(notes[i]);
  j += "\n  ],\n";
  j += "  \"starts\": [";
  for (std::size_t i = 0; i < result.starts.size(); ++i) {
    const StartOutcome& s = result.starts[i];
    // A start that was not usable keeps its "from" but has null for "to" and "chi_square". The
    // numbers stand in parameter order, without names.
    j += std::string(i ? "," : "") + "\n    {\"from\": " + JsonNumbers(s.start) + ", \"to\": " +
         (s.usable ? JsonNumbers(s.estimate) : "null") + ", \"chi_square\": " +
         (s.usable ? JsonNumber(s.chiSquare) : "null") + ", \"outcome\": " + JsonString(s.outcome) +
         ", \"iterations\": " + std::to_string(std::max(0, s.iterations)) + ", \"runs\": " + std::to_string(s.runs) +
         ", \"best\": " + (result.best == i ? "true" : "false") + "}";
  }
  j += "\n  ],\n";
  j += "  \"runs\": " + std::to_string(result.runs) + ",\n";
  j += "  \"threads\": " + std::to_string(context.threads) + ",\n";
  j += "  \"seconds\": " + JsonNumber(context.seconds) + "\n";
  j += "}\n";
  return j;
}

// Uses the fitted coordinates themselves rather than the rounded numbers of the report. They must
// be filled in, as ParametersAt reads one for each fitted parameter, so a result with a best start
// is needed. With a protocol these are the values before its first change.
std::string FittedParameterFile(const FitProblem& problem, const FitResult& result) {
  return ParameterFileText(problem.ParametersAt(result.internal));
}

// All files go into a single ReplaceFiles call rather than one call each, so that a failure is
// handled for the whole set. The names are taken relative to dir, and a failure comes out as
// std::runtime_error with the text that ReplaceFiles gave.
void WriteFilesAtomically(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<FileContent> contents;
  for (const auto& [name, bytes] : files) contents.push_back({(std::filesystem::path(dir) / name).string(), bytes});
  if (const std::optional<std::string> failure = ReplaceFiles(contents, "cellfit")) throw std::runtime_error(*failure);
}

}  // namespace cell::fit
