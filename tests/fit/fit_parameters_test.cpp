/*
 * Checks how the text of a --fit option becomes a FitParameter: which parameter it names, its
 * bounds, and whether it is fitted on a log scale. Good specs are compared field by field, and bad
 * ones must throw a UsageError whose message begins with the option as the user typed it. The
 * mapping between a parameter's value and the fit's internal coordinate is tested in between.
 */
#include "fit/fit_parameters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/usage_error.h"
#include "fit_test_support.h"
#include "support/errors.h"

namespace {

TEST(FitParameters, BoundsAndScales) {
  const cell::sweep::ParameterSet base = fit_test::ExampleCell();
  // Without bounds the range is the base value divided and multiplied by 100, on a log scale:
  // 0.039 gives 0.00039 to 3.9. A FROM of zero or below is accepted only on a linear scale.
  const struct {
    const char* spec;
    std::size_t index;
    double from, to;
    bool log;
  } cases[] = {
      {"beta", 11, 0.039 / 100, 0.039 * 100, true},
      {"pk=0.001:0.1", 14, 0.001, 0.1, false},  // linear unless :log, as every range
      {"pk=0.001:0.1:log", 14, 0.001, 0.1, true},
      {"pk=0.001:0.1:lin", 14, 0.001, 0.1, false},
      {"inkcc=0:1e-7", 20, 0, 1e-7, false},
      {"inkcc=1e-9:1e-7:log", 20, 1e-9, 1e-7, true},
      {"kv=-1:+2", 5, -1, 2, false},
      {"naInit=38:40:log", 6, 38, 40, true},  // the base value may sit on a bound
  };
  for (const auto& c : cases) {
    const cell::fit::FitParameter p = cell::fit::ParseFitOption(c.spec, base);
    EXPECT_EQ(p.index, c.index) << c.spec;
    EXPECT_EQ(p.from, c.from) << c.spec;
    EXPECT_EQ(p.to, c.to) << c.spec;
    EXPECT_EQ(p.log, c.log) << c.spec;
  }
}

TEST(FitParameters, LogCoordinatesMapTheBoundsBackExactly) {
  const cell::fit::FitParameter p = cell::fit::ParseFitOption("pk=0.001:0.1:log", fit_test::ExampleCell());
  // Exact equality is asked for because taking a logarithm and its inverse can round to a
  // neighbouring double, which would put the value just outside its bound.
  EXPECT_EQ(p.External(p.InternalFrom()), 0.001);
  EXPECT_EQ(p.External(p.InternalTo()), 0.1);
  // A coordinate past the end is held at the bound, so a step too far still gives a permitted
  // value.
  EXPECT_EQ(p.External(p.InternalTo() + 1), 0.1);
  // Between the bounds rounding is accepted: 1e-17 is about three units in the last place at 0.02.
  EXPECT_NEAR(p.External(p.Internal(0.02)), 0.02, 1e-17);
}

TEST(FitParameters, BadSpecsNameTheOption) {
  cell::sweep::ParameterSet base = fit_test::ExampleCell();
  const struct {
    std::vector<std::string> specs;
    const char* message;
  } cases[] = {
      {{"pz"}, "--fit pz: 'pz' is not a parameter"},
      {{"Beta"}, "--fit Beta: 'Beta' is not a parameter"},
      {{"hp=1:10"}, "--fit hp=1:10: hp is a whole number of steps"},
      {{"pk=0.1:0.01"}, "--fit pk=0.1:0.01: FROM must be below TO"},
      {{"pk=0.1:0.1"}, "--fit pk=0.1:0.1: FROM must be below TO"},
      {{"pk=0:0.1:log"}, "--fit pk=0:0.1:log: a log scale needs FROM > 0"},
      {{"pk=-1:0.1:log"}, "--fit pk=-1:0.1:log: a log scale needs FROM > 0"},
      {{"pk=a:0.1"}, "--fit pk=a:0.1: FROM 'a' is not a number"},
      {{"pk=0.01:"}, "--fit pk=0.01:: TO '' is not a number"},
      {{"pk=0.01:inf"}, "--fit pk=0.01:inf: TO 'inf' is not a number"},
      {{"pk=0.01"}, "--fit pk=0.01: bounds are FROM:TO"},
      {{"pk=0.01:1:sqrt"}, "--fit pk=0.01:1:sqrt: bounds are FROM:TO"},
      {{"pk=0.001:1e200"}, "--fit pk=0.001:1e200: the bound 1e+200 cannot be written"},
      {{"pk=0.03:0.1"}, "--fit pk=0.03:0.1: the base value 0.0284, the first starting value, is outside 0.03:0.1"},
      {{"inkcc=3e-8:1e-7"}, "--fit inkcc=3e-8:1e-7: the base value 2e-08"},
      {{"pk", "beta", "pk=0.01:0.1"}, "--fit pk=0.01:0.1: pk is already fitted"},
  };
  for (const auto& c : cases) {
    // The whole list is parsed in one call, because a parameter given twice shows only when the
    // earlier specs are known. The last spec is the one at fault.
    const std::string message =
        cell::testing::ErrorMessage<cell::UsageError>([&] { cell::fit::ParseFitOptions(c.specs, base); });
    EXPECT_TRUE(message.starts_with(c.message)) << c.specs.back() << ": " << message << "\nexpected: " << c.message;
  }
  // Must stay after the loop, whose cases need the base value 2e-08. With 0 the default range
  // would shrink to 0 / 100 .. 0 * 100, which is empty, so bounds are required.
  fit_test::Set(base, "inkcc", 0);
  EXPECT_EQ(cell::testing::ErrorMessage<cell::UsageError>([&] { cell::fit::ParseFitOption("inkcc", base); }),
            "--fit inkcc: the base value of inkcc is 0, so it needs bounds: --fit inkcc=FROM:TO");
}

}  // namespace
