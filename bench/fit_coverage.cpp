// How often the fit's intervals hold the truth: the worked example's design
// (kp and pl of a lithium-loaded cell from Li and Na at 15 times, sd 0.1 and
// 0.4) with fresh seeded noise each time, fitted from the base values.
// Prints each fit and how often estimate +- 2 standard errors held the true
// value; about 95% is right.
//
//   build/bench/fitcoverage [SEEDS]     (default 30)
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fit/fitter.h"
#include "fit_test_support.h"

int main(int argc, char** argv) {
  const int seeds = argc > 1 ? std::atoi(argv[1]) : 30;
  const cell::sweep::ParameterSet truth = fit_test::LithiumLoadedCell();
  const double trueValues[] = {1e-4, 0.003};  // kp, pl
  int held[2] = {0, 0};
  for (int seed = 1; seed <= seeds; ++seed) {
    const std::string csv = fit_test::SyntheticCsv(
        truth, fit_test::EvenSteps(600, 15),
        {{cell::fit::Quantity::kL, 0.1, true}, {cell::fit::Quantity::kNa, 0.4, true}}, static_cast<std::uint64_t>(seed));
    const cell::fit::FitProblem problem(truth, cell::fit::ParseFitOptions({"kp", "pl"}, truth),
                                        cell::fit::ParseMeasurements(csv, "synthetic.csv"));
    cell::fit::FitSettings settings;
    const cell::fit::FitResult r = cell::fit::Fit(problem, settings);
    if (!r.best || !r.covarianceComputed) {
      std::printf("seed %2d: no fit with standard errors\n", seed);
      continue;
    }
    for (int j = 0; j < 2; ++j) held[j] += std::fabs(r.estimate[j] - trueValues[j]) <= 2 * r.standardError[j];
    std::printf("seed %2d: kp %.3g +- %.2g, pl %.3g +- %.2g, chi-square %.1f\n", seed, r.estimate[0],
                r.standardError[0], r.estimate[1], r.standardError[1], r.chiSquare);
  }
  std::printf("estimate +- 2 standard errors held the true kp %d and the true pl %d times of %d\n", held[0], held[1],
              seeds);
}
