#include "fit/model_course.h"
#include "run/file_run.h"

#include <gtest/gtest.h>

#include <limits>

#include "fit_test_support.h"
#include "run/simulation.h"
#include "sweep/parameter_file.h"

namespace {

using cell::fit::Quantity;

TEST(ModelCourse, NearestStepAndLastStep) {
  const struct {
    double t;
    long step;
  } cases[] = {{0, 0}, {0.04, 0}, {0.05, 1}, {0.1, 1}, {2, 20}, {19.96, 200}, {20.04, 200}, {3276.7, 32767}};
  for (const auto& c : cases) EXPECT_EQ(cell::fit::NearestStep(c.t), c.step) << c.t;
  EXPECT_EQ(cell::fit::LastStep(20), 200);
  EXPECT_EQ(cell::fit::LastStep(0), 0);
  EXPECT_EQ(cell::fit::LastStep(-5), 0);
  EXPECT_EQ(cell::fit::LastStep(32767), 327670);
}

TEST(ModelCourse, StatesAtTheRecordStepsAreTheRecords) {
  cell::sweep::ParameterSet p = fit_test::ExampleCell();
  p.values[cell::sweep::kHpIndex] = 20;
  const std::vector<long> steps = {0, 20, 35, 40, 200};
  const cell::fit::ModelCourse course = cell::fit::RunCourse(p, steps);
  ASSERT_TRUE(course.ok) << course.failure;
  ASSERT_EQ(course.values.size(), steps.size());

  // The run of the parameter file's text, as cellbalance reads it.
  const cell::Result run = cell::Simulate(*cell::ReadParameters(cell::ParameterFileText(p)).parameters);
  ASSERT_EQ(run.records.size(), 11u);
  const std::size_t records[] = {0, 1, 2, 10};
  const std::size_t at[] = {0, 1, 3, 4};
  for (std::size_t i = 0; i < 4; ++i) {
    const cell::Record& row = run.records[records[i]];
    const cell::fit::StateValues& v = course.values[at[i]];
    EXPECT_EQ(v[static_cast<std::size_t>(Quantity::kNa)], row.na);
    EXPECT_EQ(v[static_cast<std::size_t>(Quantity::kK)], row.k);
    EXPECT_EQ(v[static_cast<std::size_t>(Quantity::kL)], row.l);
    EXPECT_EQ(v[static_cast<std::size_t>(Quantity::kCl)], row.cl);
    EXPECT_EQ(v[static_cast<std::size_t>(Quantity::kVolume)], row.VA * 1000.0);
    EXPECT_EQ(v[static_cast<std::size_t>(Quantity::kPotential)], row.U * 26.7);
  }
}

TEST(ModelCourse, AProtocolRunIsThePlainRunUpToItsFirstChangeAndTheProtocolsAfter) {
  cell::sweep::ParameterSet p = fit_test::ExampleCell();
  p.values[cell::sweep::kHpIndex] = 20;
  const std::vector<long> steps = {0, 35, 100, 101, 200};
  const cell::fit::ModelCourse plain = cell::fit::RunCourse(p, steps);
  ASSERT_TRUE(plain.ok) << plain.failure;
  const auto course = [&](const char* text) {
    return cell::fit::RunCourse(p, steps, cell::protocol::ParseProtocol(text, "p.txt"));
  };

  // Without a change: the plain run, bit for bit.
  const cell::fit::ModelCourse same = course("end at 20\n");
  ASSERT_TRUE(same.ok) << same.failure;
  EXPECT_EQ(same.values, plain.values);

  // A pump block at t = 10: the state at step 100 is the one it meets; then
  // sodium rises above the plain run's. A change at t = 0 acts on the
  // course's parameters from the start: a base file with that value.
  const cell::fit::ModelCourse block = course("at 10 beta *= 0.1\nend at 20\n");
  ASSERT_TRUE(block.ok) << block.failure;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(block.values[i], plain.values[i]) << steps[i];
  const std::size_t na = static_cast<std::size_t>(Quantity::kNa);
  EXPECT_GT(block.values[4][na], plain.values[4][na]);
  cell::sweep::ParameterSet blocked = p;
  fit_test::Set(blocked, "beta", p.Get("beta") * 0.1);
  const cell::fit::ModelCourse fromStart =
      cell::fit::RunCourse(p, steps, cell::protocol::ParseProtocol("at 0 beta *= 0.1\nend at 20\n", "p.txt"));
  EXPECT_EQ(fromStart.values, cell::fit::RunCourse(blocked, steps).values);

  // A scaled value that overflows fails the course.
  const cell::fit::ModelCourse overflow = course("at 5 pk *= 1e308\nat 6 pk *= 1e308\nend at 20\n");
  EXPECT_FALSE(overflow.ok);
  EXPECT_NE(overflow.failure.find("not a finite number"), std::string::npos) << overflow.failure;
}

TEST(ModelCourse, ASteadyRunKeepsItsLastState) {
  // Only a potassium channel: the potential settles at potassium's
  // equilibrium, nothing moves, and the run stops after record 1.
  cell::sweep::ParameterSet p = fit_test::ExampleCell();
  for (std::size_t i = 10; i <= 22; ++i) p.values[i] = i == 12 ? 1.5 : (i == 14 ? 0.0284 : 0.0);
  p.values[cell::sweep::kHpIndex] = 5;
  const cell::fit::ModelCourse course = cell::fit::RunCourse(p, {0, 5, 30, 50});
  ASSERT_TRUE(course.ok) << course.failure;
  for (const cell::fit::StateValues& v : course.values) EXPECT_EQ(v[0], 38.0);
}

TEST(ModelCourse, FaultsAndRangeLimitsAreFailedCourses) {
  cell::sweep::ParameterSet dense = fit_test::ExampleCell();
  fit_test::Set(dense, "kv", 5);  // the run overflows
  const cell::fit::ModelCourse fault = cell::fit::RunCourse(dense, {0, 100});
  EXPECT_FALSE(fault.ok);
  EXPECT_EQ(fault.failure, "fault 205");
  EXPECT_TRUE(fault.values.empty());

  cell::sweep::ParameterSet unbalanced = fit_test::ExampleCell();
  fit_test::Set(unbalanced, "pna", 0);
  fit_test::Set(unbalanced, "pk", 0);
  fit_test::Set(unbalanced, "pcl", 0);
  fit_test::Set(unbalanced, "pl", 0);  // no channel carries a current, so no potential balances it
  const cell::fit::ModelCourse limit = cell::fit::RunCourse(unbalanced, {0, 100});
  EXPECT_FALSE(limit.ok);
  EXPECT_NE(limit.failure.find("range limit"), std::string::npos) << limit.failure;

  // The model runs on numbers: a value no parameter file can hold runs too,
  // one that is not finite is refused in words.
  cell::sweep::ParameterSet unwritable = fit_test::ExampleCell();
  fit_test::Set(unwritable, "pk", 1e-300);
  EXPECT_TRUE(cell::fit::RunCourse(unwritable, {0}).ok);
  unwritable.values[14] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(cell::fit::RunCourse(unwritable, {0}).failure, "pk = inf: not a finite number");
}

}  // namespace
