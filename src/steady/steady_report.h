// What cellsteady writes: the steady state as text, JSON and one CSV row,
// and a branch as CSV (the column names in steady_columns.h).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "steady/continuation.h"
#include "steady/steady_columns.h"
#include "steady/steady_state.h"

namespace cell::steady {

// The values of SteadyValueNames of a state, in that order.
std::array<double, kSteadyValueCount> SteadyValues(const ModelState& s);

// The summary cellsteady prints: the state, the eigenvalues, stability,
// the slowest relaxation time and the Euler step's stability (or why no
// steady state was found).
std::string SteadyText(const SteadyState& steady, std::string_view title);

// DIR/steady.json: {"outcome": "steady" | "none", "failure": ..., "state":
// {...}, "eigenvalues": [[re, im], ...], "stable", "slowest_relaxation_time",
// "euler_step": {...}, "fluxes": {"net": {"sodium": {"channel": ...}}},
// "solver": {...}}.
std::string SteadyJson(const SteadyState& steady, std::string_view title);

// DIR/steady.csv: a header and one row: outcome, the steady values, stable,
// slowest_relaxation_time, euler_step_stable, eigenvalue_1_re,
// eigenvalue_1_im, ... and the closing report's flux cells that are not 0
// by construction (net_sodium_channel, ...). Empty cells where no steady
// state was found.
std::string SteadyCsv(const SteadyState& steady);

// The numeric columns of branch.csv after the parameter's: the steady
// values, eigenvalue_1_re, eigenvalue_1_im .. eigenvalue_3_im, stable and
// euler_step_stable (1 or 0); the point column follows them.
std::vector<std::string> BranchNumberColumns();
// A point's values in those columns; NaN for an eigenvalue it lacks.
std::vector<double> BranchNumbers(const BranchPoint& point, CellSystem& system);

// DIR/branch.csv: the parameter (its name as the header), the columns of
// BranchNumberColumns and point (start, regular, fold, hopf,
// stability-change, end), one row per point.
std::string BranchCsv(const Branch& branch, CellSystem& system, std::string_view parameter);

}  // namespace cell::steady
