// The fitter on data made by the model itself with seeded noise: known
// parameters come back within two standard errors, and the uncertainty
// report says what the data cannot determine.
#include "fit/fitter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fit/fit_report.h"
#include "fit_test_support.h"
#include "sweep/parameter_file.h"

namespace {

using cell::fit::FitProblem;
using cell::fit::FitResult;
using cell::fit::Quantity;
using fit_test::Column;

// The base is passed to ParseFitOptions as well, because an option such as "beta" names no range
// and gets one from the base value. When SyntheticCsv fails it returns a message in place of a
// table, and the parser refuses that text instead of fitting it.
FitProblem Problem(const cell::sweep::ParameterSet& base, const std::vector<std::string>& fits, const std::string& csv) {
  return FitProblem(base, cell::fit::ParseFitOptions(fits, base), cell::fit::ParseMeasurements(csv, "synthetic.csv"));
}

// Four threads for every fit here. Settings not assigned keep the defaults of FitSettings, and a
// test that needs another one changes the returned copy.
cell::fit::FitSettings Settings(std::size_t starts, bool profile = false) {
  cell::fit::FitSettings s;
  s.starts = starts;
  s.threads = 4;
  s.profile = profile;
  return s;
}

// Joins the notes with a newline after each, so a phrase searched for must lie within one note.
std::string AllNotes(const FitProblem& problem, const FitResult& result) {
  std::string all;
  for (const std::string& note : cell::fit::FitNotes(problem, result)) all += note + "\n";
  return all;
}

// Each estimate within two standard errors of the value the data were made with.
void ExpectRecovered(const FitResult& result, const std::vector<double>& truth) {
  // A failed ASSERT returns from this helper only, and the calling test runs on. Both must hold
  // before the estimates and standard errors below are read.
  ASSERT_TRUE(result.best);
  ASSERT_TRUE(result.covarianceComputed);
  for (std::size_t j = 0; j < truth.size(); ++j) {
    // A standard error of zero would turn the next check into a demand for exact equality.
    EXPECT_GT(result.standardError[j], 0);
    // With a standard error of 0.001 and a true value of 0.0284, estimates from 0.0264 to 0.0304
    // pass. Normal errors leave that band about one time in twenty, so the result depends on the
    // noise drawn; the fixed seeds make it repeatable.
    EXPECT_LE(std::fabs(result.estimate[j] - truth[j]), 2 * result.standardError[j])
        << "parameter " << j << ": " << result.estimate[j] << " +- " << result.standardError[j] << ", true "
        << truth[j];
  }
}

TEST(Fitter, RecoversKpAndPlFromTheLithiumEffluxOfALithiumLoadedCell) {
  const cell::sweep::ParameterSet truth = fit_test::LithiumLoadedCell();  // kp 1e-4, pl 0.003
  // The steps are 40, 80, ..., 600, so t runs from 4 to 60: 15 rows of two values each.
  const std::string csv = fit_test::SyntheticCsv(truth, fit_test::EvenSteps(600, 15),
                                                 {{Quantity::kL, 0.1, true}, {Quantity::kNa, 0.4, true}}, 11);
  cell::sweep::ParameterSet base = truth;
  // The base starts kp at three times its true value and pl at a third of it, so agreement with
  // the truth must come from the fit and not from the start.
  fit_test::Set(base, "kp", 3e-4);
  fit_test::Set(base, "pl", 0.001);
  const FitProblem problem = Problem(base, {"kp=1e-6:1e-2:log", "pl=1e-5:0.1:log"}, csv);
  const FitResult result = cell::fit::Fit(problem, Settings(2));
  ExpectRecovered(result, {1e-4, 0.003});
  // Each value has its own sd, so the weights are absolute and chi-square can be held against its
  // degrees of freedom.
  EXPECT_FALSE(result.varianceEstimated);
  // 30 values, 2 parameters: chi-square near its 28 degrees of freedom.
  EXPECT_GT(result.chiSquare, 12);
  // Chi-square with 28 degrees of freedom has a standard deviation of sqrt(56), about 7.5. The
  // limits 12 and 50 lie about two of these below 28 and three above.
  EXPECT_LT(result.chiSquare, 50);
  EXPECT_EQ(result.starts.size(), 2u);
  EXPECT_GT(result.runs, 0);
}

TEST(Fitter, RecoversBetaAndPkFromSodiumAndPotassiumWithoutSd) {
  const cell::sweep::ParameterSet truth = fit_test::ExampleCell();  // beta 0.039, pk 0.0284
  // EvenSteps divides in integers: the steps are 66, 133, 200, ..., 1000. Both columns get the
  // same noise, so one common residual variance describes them although the file gives no sd.
  const std::string csv = fit_test::SyntheticCsv(truth, fit_test::EvenSteps(1000, 15),
                                                 {{Quantity::kNa, 0.4, false}, {Quantity::kK, 0.4, false}}, 5);
  cell::sweep::ParameterSet base = truth;
  fit_test::Set(base, "beta", 0.02);
  fit_test::Set(base, "pk", 0.05);
  const FitProblem problem = Problem(base, {"beta=0.002:0.4:log", "pk=0.001:0.5:log"}, csv);
  const FitResult result = cell::fit::Fit(problem, Settings(3, true));
  ExpectRecovered(result, {0.039, 0.0284});
  EXPECT_TRUE(result.varianceEstimated);
  // The estimated residual variance is near the noise's 0.4^2 = 0.16.
  EXPECT_GT(result.residualVariance, 0.16 / 2.5);
  // With 28 degrees of freedom a variance estimate scatters by about sqrt(2/28), or 27 percent.
  // The limits 0.064 and 0.4 leave ample room for that.
  EXPECT_LT(result.residualVariance, 0.16 * 2.5);
  EXPECT_NE(AllNotes(problem, result).find("residual variance estimated from the fit"), std::string::npos);

  // The profile intervals hold the true values and, for data this good,
  // agree with estimate +- 1.96 standard errors to within a third.
  ASSERT_EQ(result.profile.size(), 2u);
  // In the order of the fit options above, which is also the order of the estimates and profiles.
  const double truths[] = {0.039, 0.0284};
  for (std::size_t j = 0; j < 2; ++j) {
    const cell::fit::ProfileInterval& pi = result.profile[j];
    ASSERT_TRUE(pi.computed) << pi.note;
    EXPECT_FALSE(pi.lowerOpen);
    EXPECT_FALSE(pi.upperOpen);
    EXPECT_LT(pi.lower, truths[j]);
    EXPECT_GT(pi.upper, truths[j]);
    // The full width of the interval, not the half width. For a standard error of 0.001 it is
    // 0.00392, and profile widths from about 0.0026 to 0.0052 pass.
    const double wald = 2 * 1.96 * result.standardError[j];
    EXPECT_NEAR(pi.upper - pi.lower, wald, wald / 3) << j;
  }
}

TEST(Fitter, RecoversPkAndPclFromThePotentialAndTheVolume) {
  const cell::sweep::ParameterSet truth = fit_test::ExampleCell();  // pk 0.0284, pcl 0.0227
  // The noise is in the units of the columns, which are U * 26.7 for the potential and VA * 1000
  // for the volume. The sd of 0.02 therefore applies to volumes after that scaling.
  const std::string csv = fit_test::SyntheticCsv(
      truth, fit_test::EvenSteps(1000, 20), {{Quantity::kPotential, 0.3, true}, {Quantity::kVolume, 0.02, true}}, 1);
  cell::sweep::ParameterSet base = truth;
  fit_test::Set(base, "pk", 0.01);
  fit_test::Set(base, "pcl", 0.05);
  const FitProblem problem = Problem(base, {"pk=0.001:0.3:log", "pcl=0.001:0.3:log"}, csv);
  const FitResult result = cell::fit::Fit(problem, Settings(2));
  ExpectRecovered(result, {0.0284, 0.0227});
}

TEST(Fitter, AParameterHeldByItsBoundIsReportedThere) {
  const cell::sweep::ParameterSet truth = fit_test::ExampleCell();
  const std::string csv = fit_test::SyntheticCsv(truth, fit_test::EvenSteps(600, 12),
                                                 {{Quantity::kNa, 0.4, true}, {Quantity::kK, 0.4, true}}, 3);
  cell::sweep::ParameterSet base = truth;
  fit_test::Set(base, "pk", 0.01);  // starts at 0.01; the data want 0.0284, above the bound 0.02
  // Only pk has a bound in the way; beta has its wide default range and starts at its true value.
  const FitProblem problem = Problem(base, {"beta", "pk=0.001:0.02:log"}, csv);
  const FitResult result = cell::fit::Fit(problem, Settings(1));
  ASSERT_TRUE(result.best);
  // One entry for each fitted parameter, in option order: 0 for beta, which is free, and 1 for pk
  // on its upper bound.
  EXPECT_EQ(result.atBound, (std::vector<int>{0, 1}));
  // Exact equality on purpose: pk is fitted on a logarithmic scale, and a round trip through the
  // logarithm could miss 0.02 by a rounding error.
  EXPECT_EQ(result.estimate[1], 0.02);
  EXPECT_NE(AllNotes(problem, result).find("pk is at its upper bound 0.02"), std::string::npos);
}

TEST(Fitter, APairTheDataCannotSeparateIsNamed) {
  // From the lithium content alone, the lithium pump (alpha) and the Na-Li
  // exchange (kp) both take lithium out in proportion to it.
  const cell::sweep::ParameterSet truth = fit_test::LithiumLoadedCell();
  const std::string csv =
      fit_test::SyntheticCsv(truth, fit_test::EvenSteps(600, 15), {{Quantity::kL, 0.05, true}}, 7);
  // Both parameters start at their true values, so the result rests on what the data can tell and
  // not on a poor start.
  const FitProblem problem = Problem(truth, {"alpha", "kp"}, csv);
  // Along the valley of equal fits the optimizer creeps; where it stops
  // does not matter here.
  cell::fit::FitSettings settings = Settings(1);
  settings.maxIterations = 25;
  const FitResult result = cell::fit::Fit(problem, settings);
  ASSERT_TRUE(result.best);
  ASSERT_EQ(result.inseparable.size(), 1u);
  // A group holds positions in the option list, here alpha at 0 and kp at 1. The notes and the
  // JSON below turn them into names.
  EXPECT_EQ(result.inseparable[0], (std::vector<std::size_t>{0, 1}));
  EXPECT_NE(AllNotes(problem, result).find("cannot tell alpha and kp apart"), std::string::npos);
  const std::string json = cell::fit::FitJson(problem, result, {});
  EXPECT_NE(json.find("\"inseparable\": [[\"alpha\", \"kp\"]]"), std::string::npos);
}

TEST(Fitter, AParameterWithoutEffectIsNamedAndTheOthersKeepTheirStandardErrors) {
  // Without lithium inside or outside, the lithium pump moves nothing.
  cell::sweep::ParameterSet truth = fit_test::ExampleCell();
  // Both settings are needed: lithium in the medium could enter the cell, and lithium inside would
  // give the pump something to move.
  fit_test::Set(truth, "l0", 0);
  fit_test::Set(truth, "lInit", 0);
  const std::string csv = fit_test::SyntheticCsv(truth, fit_test::EvenSteps(1000, 10),
                                                 {{Quantity::kNa, 0.4, true}, {Quantity::kK, 0.4, true}}, 2);
  const FitProblem problem = Problem(truth, {"beta", "alpha"}, csv);
  const FitResult result = cell::fit::Fit(problem, Settings(1));
  ASSERT_TRUE(result.best);
  ASSERT_EQ(result.inseparable.size(), 1u);
  // A group of one means that the parameter has no effect of its own on the data, unlike the pair
  // in the test above.
  EXPECT_EQ(result.inseparable[0], (std::vector<std::size_t>{1}));
  EXPECT_EQ(result.determined, (std::vector<bool>{true, false}));
  // The covariance is still computed for the determined parameters, so beta keeps a standard error
  // that can be checked.
  ASSERT_TRUE(result.covarianceComputed);
  EXPECT_LE(std::fabs(result.estimate[0] - 0.039), 2 * result.standardError[0]);
  const std::string notes = AllNotes(problem, result);
  EXPECT_NE(notes.find("cannot determine alpha"), std::string::npos) << notes;
  const std::string text = cell::fit::FitText(problem, result, {});
  // The match includes the column spacing. Alpha is printed with its starting value 0.05 and a
  // dash where its standard error would stand; the JSON uses null there.
  EXPECT_NE(text.find("  alpha            0.05            -"), std::string::npos) << text;
  EXPECT_NE(cell::fit::FitJson(problem, result, {}).find("\"standard_error\": null"), std::string::npos);

  // With nothing else fitted, there is no covariance at all.
  const FitProblem alone = Problem(truth, {"alpha"}, csv);
  // Finding a best point does not depend on having standard errors: this fit succeeds although
  // nothing in it is determined.
  const FitResult none = cell::fit::Fit(alone, Settings(1));
  ASSERT_TRUE(none.best);
  EXPECT_FALSE(none.covarianceComputed);
  EXPECT_NE(AllNotes(alone, none).find("so no standard errors can be computed"), std::string::npos);
}

TEST(Fitter, AFailedStartSaysWhetherTheStartOrALaterRunFailedAndWhere) {
  const cell::sweep::ParameterSet truth = fit_test::ExampleCell();
  const std::string csv =
      fit_test::SyntheticCsv(truth, fit_test::EvenSteps(500, 10), {{Quantity::kNa, 0.3, true}}, 4);
  const FitProblem problem = Problem(truth, {"kv=0.5:5", "pl=0.0005:0.5:log"}, csv);
  // The point of a failed run is given on the optimizer's internal scale, and the message must
  // convert it back to kv = 2.5 and pl = 0.125.
  const double kv = problem.params()[0].Internal(2.5), pl = problem.params()[1].Internal(0.125);
  // Run 1 is the start itself, and run 0 without a point is worded the same way. Run 7 is a later
  // one, so its message adds the run number and the parameters. An empty failure drops the
  // parentheses.
  const struct {
    std::string failure;
    long run;
    std::vector<double> at;
    std::string outcome;
  } cases[] = {
      {"range limit", 1, {kv, pl}, "failed: the model run at the start failed (range limit)"},
      {"", 1, {kv, pl}, "failed: the model run at the start failed"},
      {"range limit", 0, {}, "failed: the model run at the start failed (range limit)"},
      {"range limit", 7, {kv, pl},
       "failed: the model ran at the start, but run 7 of the optimizer from it failed (range limit) at kv = 2.5, "
       "pl = 0.125"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cell::fit::FailedOutcome(problem, c.failure, c.run, c.at), c.outcome) << c.run;
  }
}

TEST(Fitter, StartsWhereTheModelFaultsFailWithoutStoppingTheFit) {
  // A kv of 2 or more makes the initial cell denser than the medium: the
  // run overflows or finds no potential; such starts fail, the others fit.
  const cell::sweep::ParameterSet truth = fit_test::ExampleCell();
  const std::string csv =
      fit_test::SyntheticCsv(truth, fit_test::EvenSteps(500, 10), {{Quantity::kNa, 0.3, true}}, 4);
  const FitProblem problem = Problem(truth, {"kv=0.5:5:lin"}, csv);
  // The same number of points as the fit's setting of 6. The loop pairs starts[i] with
  // result.starts[i], so this list and the fit's must have the same order and design.
  const std::vector<std::vector<double>> starts = cell::fit::StartingPoints(problem, 6);
  const FitResult result = cell::fit::Fit(problem, Settings(6));
  ASSERT_TRUE(result.best);
  std::size_t failed = 0;
  for (std::size_t i = 0; i < result.starts.size(); ++i) {
    cell::sweep::ParameterSet at = truth;
    // Starting points are in the parameter's own units, so they can be set without conversion.
    fit_test::Set(at, "kv", starts[i][0]);
    // Runs the model apart from the fitter, as far as step 500, the last one measured. The fitter
    // must call a start usable exactly when this run succeeds.
    const cell::fit::ModelCourse course = cell::fit::RunCourse(at, {0, 500});
    EXPECT_EQ(result.starts[i].usable, course.ok) << starts[i][0];
    if (!course.ok) {
      // The start's outcome names why: a fault or a range limit.
      EXPECT_EQ(result.starts[i].outcome, "failed: the model run at the start failed (" + course.failure + ")");
      ++failed;
    }
  }
  // Without a failed start the outcome check in the loop would never have been reached.
  EXPECT_GE(failed, 1u);
  EXPECT_NEAR(result.estimate[0], 1.0, 0.05);
  EXPECT_NE(AllNotes(problem, result).find("starts failed"), std::string::npos);
}

TEST(Fitter, StartingPointsBeginWithTheBaseAndStayInTheBounds) {
  const cell::sweep::ParameterSet base = fit_test::ExampleCell();
  // No fit is run here, so a small table written by hand is enough to build the problem.
  const FitProblem problem = Problem(base, {"beta", "pk=0.01:0.05:lin"}, "t,na\n1,38\n2,37\n3,36\n");
  for (const cell::fit::StartDesign design : {cell::fit::StartDesign::kSobol, cell::fit::StartDesign::kLhs}) {
    const std::vector<std::vector<double>> starts = cell::fit::StartingPoints(problem, 9, design);
    ASSERT_EQ(starts.size(), 9u);
    EXPECT_EQ(starts[0], (std::vector<double>{0.039, 0.0284}));
    // Eight counters for the eight points that follow the base, which is not part of the design.
    std::vector<int> strata(8, 0);
    for (std::size_t i = 1; i < starts.size(); ++i) {
      // Beta was given without a range, so its bounds are a hundredth and a hundred times the base
      // value: 0.00039 to 3.9.
      EXPECT_GE(starts[i][0], 0.039 / 100);
      EXPECT_LE(starts[i][0], 0.039 * 100);
      EXPECT_GE(starts[i][1], 0.01);
      EXPECT_LE(starts[i][1], 0.05);
      // Starts at k = 0, so a design point may not repeat the base either. In the count below, a
      // pk of 0.0284 falls into eighth 3, since 0.0184 / 0.005 = 3.68; a pk on the upper bound is
      // kept in eighth 7.
      for (std::size_t k = 0; k < i; ++k) EXPECT_NE(starts[i], starts[k]);
      // Which eighth of pk's range the point is in.
      ++strata[std::min<std::size_t>(7, static_cast<std::size_t>((starts[i][1] - 0.01) / 0.005))];
    }
    // The Latin hypercube puts one of its eight points into each eighth of a range.
    if (design == cell::fit::StartDesign::kLhs) {
      EXPECT_EQ(strata, std::vector<int>(8, 1));
    }
    // The design is fixed: the same points every time.
    EXPECT_EQ(starts, cell::fit::StartingPoints(problem, 9, design));
  }
  EXPECT_NE(cell::fit::StartingPoints(problem, 9, cell::fit::StartDesign::kSobol),
            cell::fit::StartingPoints(problem, 9, cell::fit::StartDesign::kLhs));
}

TEST(Fitter, TheFittedParameterFileReadsBackAsTheEstimates) {
  const cell::sweep::ParameterSet truth = fit_test::ExampleCell();
  const std::string csv =
      fit_test::SyntheticCsv(truth, fit_test::EvenSteps(1000, 12), {{Quantity::kK, 0.4, true}}, 9);
  const FitProblem problem = Problem(truth, {"pk", "pcl=0.001:0.1:log"}, csv);
  const FitResult result = cell::fit::Fit(problem, Settings(1));
  ASSERT_TRUE(result.best);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("cellfit-readback-" + std::to_string(::getpid()) + ".txt");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read. The process id in the name keeps test processes running at once apart.
  std::ofstream(path, std::ios::binary) << cell::fit::FittedParameterFile(problem, result);
  int fault = 0;
  const std::optional<cell::sweep::ParameterSet> back = cell::sweep::ReadParameterFileAt(path.string(), fault);
  // Removed before the assertion, so a failed read leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(back) << fault;
  const cell::sweep::ParameterSet expected = problem.ParametersAt(result.internal);
  for (std::size_t i = 0; i < cell::sweep::kParameterCount; ++i) {
    // Compares bits, so the text must carry enough digits to restore each double, and 0.0 does not
    // pass for -0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back->values[i]), std::bit_cast<std::uint64_t>(expected.values[i])) << i;
  }
  EXPECT_EQ(back->values[*cell::ParameterIndex("pk")], result.estimate[0]);
  EXPECT_EQ(back->values[*cell::ParameterIndex("pcl")], result.estimate[1]);
}

}  // namespace
