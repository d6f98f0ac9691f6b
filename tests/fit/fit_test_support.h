// Measurements made by the model itself, with seeded Gaussian noise, for
// tests that must recover known parameters.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/shortest_text.h"
#include "fit/measurements.h"
#include "fit/model_course.h"
#include "sweep/parameter_file.h"
#include "sweep/parameters.h"

namespace fit_test {

// Sets the parameter called `name`.
inline void Set(cell::sweep::ParameterSet& p, std::string_view name, double value) {
  p.values[*cell::ParameterIndex(name)] = value;
}

// The shipped example cell (examples/datap.txt) with hp = 200, so a run
// reaches t = 200.
inline cell::sweep::ParameterSet ExampleCell() {
  return {"Example cell",
          {140, 5.8, 116, 1.0, 48.2, 1, 38, 158, 0.5, 48, 0.05, 0.039, 1.5, 0.00382, 0.0284, 0.003, 0.0227, 0.00001,
           0.00001, 0.00001, 2e-8, 1e-8, 0.0001, 200}};
}

// A cell loaded with lithium (10 mmol/l) in a lithium-free medium.
inline cell::sweep::ParameterSet LithiumLoadedCell() {
  cell::sweep::ParameterSet p = ExampleCell();
  p.title = "Lithium-loaded cell in a Li-free medium";
  Set(p, "l0", 0);
  Set(p, "naInit", 30);
  Set(p, "kInit", 150);
  Set(p, "lInit", 10);
  return p;
}

// Standard normal numbers from a seeded Mersenne twister by the Box-Muller
// transform: the same numbers with every standard library.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : engine_(seed) {}
  double Next() {
    const double u1 = (static_cast<double>(engine_() >> 11) + 0.5) * 0x1p-53;
    const double u2 = static_cast<double>(engine_() >> 11) * 0x1p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.141592653589793 * u2);
  }

 private:
  std::mt19937_64 engine_;
};

struct Column {
  cell::fit::Quantity quantity;
  double sd;         // of the noise added
  bool writeSd;      // whether the file gives it in sd_<name>
};

// A measurement file: the model's course for `p` at the Euler steps
// `steps` (t = step / 10), each column with noise of its sd.
inline std::string SyntheticCsv(const cell::sweep::ParameterSet& p, const std::vector<long>& steps,
                                const std::vector<Column>& columns, std::uint64_t seed) {
  const cell::fit::ModelCourse course = cell::fit::RunCourse(p, steps);
  if (!course.ok) return "model failed: " + course.failure;
  Noise noise(seed);
  std::string csv = "t";
  for (const Column& c : columns) {
    const std::string name(cell::fit::kQuantityNames[static_cast<std::size_t>(c.quantity)]);
    csv += "," + name + (c.writeSd ? ",sd_" + name : "");
  }
  csv += "\n";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    csv += cell::ShortestText(static_cast<double>(steps[i]) / 10.0);
    for (const Column& c : columns) {
      const double value = course.values[i][static_cast<std::size_t>(c.quantity)] + c.sd * noise.Next();
      csv += "," + cell::ShortestText(value);
      if (c.writeSd) csv += "," + cell::ShortestText(c.sd);
    }
    csv += "\n";
  }
  return csv;
}

// Evenly spaced steps: count of them, the last at `last`.
inline std::vector<long> EvenSteps(long last, int count) {
  std::vector<long> steps;
  for (int i = 1; i <= count; ++i) steps.push_back(last * i / count);
  return steps;
}

}  // namespace fit_test
