#include "fit/uncertainty.h"

#include <ceres/ceres.h>
#include <ceres/covariance.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "fit/least_squares.h"

namespace cell::fit {

namespace {

// Singular values of the column-scaled Jacobian below this share of the
// largest mark combinations of parameters that the data do not determine.
constexpr double kInseparable = 1e-6;

// The Jacobian of the weighted residuals at theta, n rows by p columns.
std::optional<Eigen::MatrixXd> JacobianAt(const FitProblem& problem, const std::vector<double>& theta) {
  const std::size_t n = problem.ResidualCount(), p = problem.ParameterCount();
  CourseCost cost(problem);
  std::vector<std::vector<double>> columns(p, std::vector<double>(n));
  std::vector<double*> jac;
  std::vector<const double*> params;
  for (std::size_t j = 0; j < p; ++j) {
    jac.push_back(columns[j].data());
    params.push_back(&theta[j]);
  }
  std::vector<double> r(n);
  if (!cost.Evaluate(params.data(), r.data(), jac.data())) return std::nullopt;
  Eigen::MatrixXd J(n, p);
  for (std::size_t j = 0; j < p; ++j) {
    for (std::size_t i = 0; i < n; ++i) J(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = columns[j][i];
  }
  return J;
}

// The parameters whose column of the Jacobian is 0: the data do not depend
// on them at all.
std::vector<bool> WithoutEffect(const Eigen::MatrixXd& J) {
  std::vector<bool> none(static_cast<std::size_t>(J.cols()));
  for (Eigen::Index j = 0; j < J.cols(); ++j) none[static_cast<std::size_t>(j)] = J.col(j).norm() == 0.0;
  return none;
}

// Groups of parameters whose effects on the data the Jacobian cannot tell
// apart: each parameter without effect alone, then, among the others, the
// parameters that carry a combination with (next to) no effect. With
// `atLeastOne`, the weakest combination even when it is not below the
// threshold, if nothing else was found.
std::vector<std::vector<std::size_t>> InseparableGroups(const Eigen::MatrixXd& J, bool atLeastOne) {
  const std::vector<bool> none = WithoutEffect(J);
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> effective;
  for (std::size_t j = 0; j < none.size(); ++j) {
    if (none[j]) {
      groups.push_back({j});
    } else {
      effective.push_back(j);
    }
  }
  if (effective.empty()) return groups;
  Eigen::MatrixXd scaled(J.rows(), static_cast<Eigen::Index>(effective.size()));
  for (std::size_t c = 0; c < effective.size(); ++c) {
    const Eigen::Index j = static_cast<Eigen::Index>(effective[c]);
    scaled.col(static_cast<Eigen::Index>(c)) = J.col(j) / J.col(j).norm();
  }
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinV);
  const Eigen::VectorXd& sv = svd.singularValues();
  for (Eigen::Index k = 0; k < sv.size(); ++k) {
    const bool weakest = k == sv.size() - 1;
    if (!(sv(k) < kInseparable * sv(0)) && !(atLeastOne && weakest && groups.empty())) continue;
    std::vector<std::size_t> group;
    for (std::size_t c = 0; c < effective.size(); ++c) {
      if (std::fabs(svd.matrixV()(static_cast<Eigen::Index>(c), k)) > 0.2) group.push_back(effective[c]);
    }
    if (group.size() > 1) groups.push_back(group);
  }
  return groups;
}

}  // namespace

void Uncertainty(const FitProblem& problem, FitResult& result) {
  const std::size_t p = problem.ParameterCount();
  const std::optional<Eigen::MatrixXd> J = JacobianAt(problem, result.internal);
  result.determined.assign(p, true);
  if (J) {
    const std::vector<bool> none = WithoutEffect(*J);
    for (std::size_t j = 0; j < p; ++j) result.determined[j] = !none[j];
  }
  std::vector<double> theta = result.internal;
  CourseProblem ceresFit(problem, theta);
  ceres::Problem& ceresProblem = ceresFit.problem;
  const std::vector<double*>& blocks = ceresFit.blocks;
  std::vector<std::size_t> free;
  for (std::size_t j = 0; j < p; ++j) {
    if (result.determined[j]) {
      free.push_back(j);
    } else {
      ceresProblem.SetParameterBlockConstant(blocks[j]);
    }
  }

  ceres::Covariance::Options co;
  co.algorithm_type = ceres::DENSE_SVD;
  co.null_space_rank = 0;  // a rank-deficient problem fails instead of hiding it
  co.num_threads = 1;
  ceres::Covariance covariance(co);
  std::vector<std::pair<const double*, const double*>> pairs;
  for (std::size_t a = 0; a < free.size(); ++a) {
    for (std::size_t b = a; b < free.size(); ++b) pairs.emplace_back(blocks[free[a]], blocks[free[b]]);
  }
  result.covarianceComputed = !free.empty() && covariance.Compute(pairs, &ceresProblem);
  if (!result.covarianceComputed) result.determined.assign(p, false);
  if (result.covarianceComputed) {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    result.covariance.assign(p, std::vector<double>(p, kNone));
    for (std::size_t a = 0; a < free.size(); ++a) {
      for (std::size_t b = a; b < free.size(); ++b) {
        double c = 0;
        covariance.GetCovarianceBlock(blocks[free[a]], blocks[free[b]], &c);
        result.covariance[free[a]][free[b]] = result.covariance[free[b]][free[a]] = c * result.residualVariance;
      }
    }
    result.standardError.assign(p, kNone);
    for (std::size_t j : free) {
      const double se = std::sqrt(result.covariance[j][j]);
      result.standardError[j] = problem.params()[j].log ? result.estimate[j] * se : se;
    }
    result.correlation.assign(p, std::vector<double>(p, kNone));
    for (std::size_t i : free) {
      for (std::size_t j : free) {
        const double d = std::sqrt(result.covariance[i][i] * result.covariance[j][j]);
        result.correlation[i][j] = i == j ? 1.0 : (d > 0 ? result.covariance[i][j] / d : 0.0);
      }
    }
  }
  if (J) result.inseparable = InseparableGroups(*J, !result.covarianceComputed);
  if (!result.covarianceComputed) return;
  for (std::size_t i : free) {
    for (std::size_t j : free) {
      if (j <= i || std::fabs(result.correlation[i][j]) < kInseparableCorrelation) continue;
      bool known = false;
      for (const auto& group : result.inseparable) {
        known = known || (std::find(group.begin(), group.end(), i) != group.end() &&
                          std::find(group.begin(), group.end(), j) != group.end());
      }
      if (!known) result.inseparable.push_back({i, j});
    }
  }
}

}  // namespace cell::fit
