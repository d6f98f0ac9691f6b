// The written results of a fit: the readable report fit.txt, the same for
// programs in fit.json, and the fitted parameter file.
#pragma once

#include <string>
#include <vector>

#include "fit/fit_problem.h"
#include "fit/fitter.h"

namespace cell::fit {

// How the fit was asked for and how long it took, for the reports.
struct FitContext {
  std::string baseFile, dataFile;
  std::size_t threads = 1;
  double seconds = 0;
};

// The plain-words notes about the result: a parameter on its bound, the
// parameters the data cannot tell apart, strong correlations, starts that
// failed, what the standard errors assume.
std::vector<std::string> FitNotes(const FitProblem& problem, const FitResult& result);

std::string FitText(const FitProblem& problem, const FitResult& result, const FitContext& context);
std::string FitJson(const FitProblem& problem, const FitResult& result, const FitContext& context);

// The base parameter file with the best estimates in place of the fitted
// values, each written so that the simulator reads back exactly that number.
std::string FittedParameterFile(const FitProblem& problem, const FitResult& result);

// Writes each (name, bytes) into `dir`, all of them or none
// (base/file_replace.h). Throws std::runtime_error naming the file and the
// system's reason.
void WriteFilesAtomically(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace cell::fit
