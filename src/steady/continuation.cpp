/*
 * Traces a curve of solutions of F(y, p) = 0 by arclength rather than by p, so it can pass folds
 * where p turns back. Each step predicts along the tangent, corrects with Newton and is halved
 * when that fails; between accepted points, folds and Hopf points are located. The walk ends at
 * either end of the parameter range, at the point limit or when the step becomes too small.
 * Unknowns and parameter are scaled internally and converted back for the system. The follower
 * only refers to the system, settings and branch, so they must outlive it.
 */
#include "steady/continuation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "steady/newton.h"

namespace cell::steady {

std::string_view PointKindName(PointKind kind) {
  switch (kind) {
    case PointKind::kStart: return "start";
    case PointKind::kRegular: return "regular";
    case PointKind::kFold: return "fold";
    case PointKind::kHopf: return "hopf";
    case PointKind::kStabilityChange: return "stability-change";
    case PointKind::kEnd: return "end";
  }
  return "regular";
}

namespace {

constexpr int kCorrectorIterations = 8;
// A step whose tangent turns by more than this (cosine) is made shorter.
constexpr double kLeastTangentCosine = 0.95;

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", x);
  return text;
}

// The real part of the complex pair with the largest real part; nullopt
// without complex eigenvalues.
std::optional<double> HopfTest(const Stability& s) {
  // The first complex eigenvalue is taken, so the result is the largest real part only if the list
  // is in descending order of real part.
  for (const std::complex<double>& lambda : s.eigenvalues) {
    if (lambda.imag() != 0.0) return lambda.real();
  }
  return std::nullopt;
}

// A point on the branch in scaled coordinates X = (y / yScale, p / pScale)
// with the evaluation there and the unit tangent.
struct Node {
  Eigen::VectorXd X;
  Evaluation at;
  Eigen::VectorXd T;
};

class Follower {
 public:
  Follower(SteadySystem& system, const ContinuationSettings& settings, Branch& branch)
      : system_(system), settings_(settings), branch_(branch), n_(system.Size()) {
    // The whole range then has length 1 in scaled p: from 2 to 10 the scale is 8, and p runs from
    // 0.25 to 1.25. An empty range uses 1 to avoid dividing by 0.
    pScale_ = std::abs(settings.to - settings.from);
    if (pScale_ == 0.0) pScale_ = 1.0;
  }

  Eigen::VectorXd Y(const Eigen::VectorXd& X) const { return X.head(n_).cwiseProduct(settings_.yScale); }
  double P(const Eigen::VectorXd& X) const { return X[n_] * pScale_; }
  Eigen::VectorXd Scaled(const Eigen::VectorXd& y, double p) const {
    Eigen::VectorXd X(n_ + 1);
    X.head(n_) = y.cwiseQuotient(settings_.yScale);
    X[n_] = p / pScale_;
    return X;
  }

  bool Evaluate(const Eigen::VectorXd& X, Evaluation& e, std::string& failure) {
    const Eigen::VectorXd y = Y(X);
    // Points rejected here never reach the system and are not counted as evaluations. During a
    // step, the failure makes Run retry with half the step.
    if (!y.allFinite() || (settings_.nonNegative && (y.array() < 0.0).any())) {
      failure = "an unknown would become negative";
      return false;
    }
    ++branch_.evaluations;
    return system_.Evaluate(y, P(X), e, failure);
  }

  // [Fy D, Fp pScale]: the Jacobian in scaled coordinates, n x (n + 1).
  Eigen::MatrixXd ScaledJacobian(const Evaluation& e) const {
    Eigen::MatrixXd A(n_, n_ + 1);
    A.leftCols(n_) = e.Fy * settings_.yScale.asDiagonal();
    A.col(n_) = e.Fp * pScale_;
    return A;
  }

  // The unit tangent at a point: the null vector of the scaled Jacobian,
  // oriented along `previous`. nullopt where the extended matrix is singular.
  std::optional<Eigen::VectorXd> Tangent(const Evaluation& e, const Eigen::VectorXd& previous) const {
    Eigen::MatrixXd M(n_ + 1, n_ + 1);
    M.topRows(n_) = ScaledJacobian(e);
    // The upper rows make t a null vector of the Jacobian, and this row fixes t . previous = 1.
    // With n = 1, Jacobian (2, -2) and previous (0, 1), the solution is (1, 1), normalized to
    // (0.707, 0.707). At a simple fold Fy is singular, but the extended matrix need not be.
    M.row(n_) = previous.transpose();
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n_ + 1);
    rhs[n_] = 1.0;
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(M);
    Eigen::VectorXd t = lu.solve(rhs);
    if (!t.allFinite() || t.norm() == 0.0 || lu.rcond() < 1e-14) return std::nullopt;
    t.normalize();
    if (t.dot(previous) < 0.0) t = -t;
    return t;
  }

  // The point at arclength h from `from` along its tangent: the predictor,
  // then Newton on F = 0 and T . (X - predicted) = 0. Counts its
  // iterations in `iterations`.
  std::optional<Node> Correct(const Node& from, double h, int& iterations, std::string& failure) {
    const Eigen::VectorXd predicted = from.X + h * from.T;
    Node node;
    node.X = predicted;
    iterations = 0;
    if (!Evaluate(node.X, node.at, failure)) return std::nullopt;
    for (;;) {
      Eigen::MatrixXd M(n_ + 1, n_ + 1);
      M.topRows(n_) = ScaledJacobian(node.at);
      M.row(n_) = from.T.transpose();
      Eigen::VectorXd rhs(n_ + 1);
      rhs.head(n_) = -node.at.F;
      // Zero in the first iteration, where X is the prediction itself. The condition is linear, so
      // later it only removes rounding drift.
      rhs[n_] = -from.T.dot(node.X - predicted);
      const Eigen::PartialPivLU<Eigen::MatrixXd> lu(M);
      const Eigen::VectorXd d = lu.solve(rhs);
      if (!d.allFinite()) {
        failure = "the extended Jacobian is singular";
        return std::nullopt;
      }
      node.X += d;
      ++iterations;
      if (!Evaluate(node.X, node.at, failure)) return std::nullopt;
      // Tested after the evaluation, so an accepted node's values belong to its final X, and
      // before the iteration limit, so convergence in the eighth iteration still counts.
      if (MaxNorm(d) <= settings_.tolerance) break;
      if (iterations >= kCorrectorIterations) {
        failure = "the corrector did not converge";
        return std::nullopt;
      }
    }
    // Orienting along the old tangent keeps the direction of travel through a fold, where the p
    // component changes sign.
    const std::optional<Eigen::VectorXd> T = Tangent(node.at, from.T);
    if (!T) {
      failure = "the tangent is not defined (a branch point?)";
      return std::nullopt;
    }
    node.T = *T;
    return node;
  }

  BranchPoint PointOf(const Node& node, PointKind kind) const {
    BranchPoint b;
    b.p = P(node.X);
    b.y = Y(node.X);
    b.at = node.at;
    // The amounts change at rateFactor * F. Where F = 0 the derivative of rateFactor drops out, so
    // this product is the full Jacobian of the dynamics.
    b.stability = AnalyseStability(node.at.rateFactor * node.at.Fy, settings_.stepLength);
    b.kind = kind;
    return b;
  }

  // Where g changes sign between arclength 0 (value g0) and h (value gh)
  // from `from`: regula falsi with the Illinois modification.
  template <class G>
  std::optional<Node> Locate(const Node& from, double h, double g0, double gh, G&& g) {
    double a = 0.0, b = h, ga = g0, gb = gh;
    std::optional<Node> best;
    int side = 0;
    for (int i = 0; i < 60 && b - a > 1e-12 * h; ++i) {
      // Zero of the straight line through both ends: values -1 at 0 and 3 at 0.4 give c = 0.1. If
      // rounding puts c on or outside an end, or it is NaN, the midpoint is used.
      double c = b - gb * (b - a) / (gb - ga);
      if (!(c > a && c < b)) c = 0.5 * (a + b);
      int iterations = 0;
      std::string failure;
      // Every trial starts again from the same node, so c is its arclength from there. A failed
      // trial, or one where g has no value, ends the search with the last good node, or with none
      // if there was none.
      std::optional<Node> node = Correct(from, c, iterations, failure);
      if (!node) return best;
      const std::optional<double> gc = g(*node);
      if (!gc) return best;
      best = node;
      if (*gc == 0.0) break;
      if ((*gc > 0.0) == (gb > 0.0)) {
        b = c;
        gb = *gc;
        // When the same end moves twice running, halving the other end's value draws the next c
        // towards that stale end. On [0, 0.1] with gb = 1, changing ga from -1 to -0.5 moves c
        // from 0.05 to 0.033.
        if (side == -1) ga *= 0.5;
        side = -1;
      } else {
        a = c;
        ga = *gc;
        if (side == 1) gb *= 0.5;
        side = 1;
      }
      if (std::abs(*gc) <= 1e-14 * std::max(std::abs(g0), std::abs(gh))) break;
    }
    return best;
  }

  // The special points between `prev` and `next` (arclength h apart), in
  // order, appended to the branch.
  void AddSpecialPoints(const Node& prev, BranchPoint prevPoint, const Node& next, const BranchPoint& nextPoint,
                        double h) {
    std::vector<std::pair<double, BranchPoint>> found;  // (arclength from prev, point)
    const double tp0 = prev.T[n_], tp1 = next.T[n_];
    // At a fold p has an extremum along the curve, so the tangent's p component passes through 0.
    if ((tp0 > 0.0) != (tp1 > 0.0)) {
      auto g = [&](const Node& node) -> std::optional<double> { return node.T[n_]; };
      if (std::optional<Node> fold = Locate(prev, h, tp0, tp1, g)) {
        // The corrector's condition makes this projection equal to the arclength c at which the
        // node was found, which gives the sort key.
        found.emplace_back((fold->X - prev.X).dot(prev.T), PointOf(*fold, PointKind::kFold));
      }
    }
    const std::optional<double> h0 = HopfTest(prevPoint.stability), h1 = HopfTest(nextPoint.stability);
    // Both ends need a complex pair; if either has only real eigenvalues, no Hopf point is sought
    // in this step.
    if (h0 && h1 && (*h0 > 0.0) != (*h1 > 0.0)) {
      auto g = [&](const Node& node) {
        return HopfTest(AnalyseStability(node.at.rateFactor * node.at.Fy, settings_.stepLength));
      };
      if (std::optional<Node> hopf = Locate(prev, h, *h0, *h1, g)) {
        found.emplace_back((hopf->X - prev.X).dot(prev.T), PointOf(*hopf, PointKind::kHopf));
      }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [s, point] : found) branch_.points.push_back(std::move(point));
  }

  // The last point at p = end exactly, between `prev` and `next`, which
  // lies beyond it.
  bool AddEndPoint(const Node& prev, const Node& next, double end) {
    const double p0 = P(prev.X), p1 = P(next.X);
    // Fraction of the way to the end: from p = 9.8 to 10.1 with end 10, w = 2/3. The interpolated
    // y is only Newton's first guess, now at fixed p.
    const double w = (end - p0) / (p1 - p0);
    const Eigen::VectorXd guess = Y(prev.X) + w * (Y(next.X) - Y(prev.X));
    NewtonSettings newton;
    newton.nonNegative = settings_.nonNegative;
    const NewtonOutcome solved = SolveNewton(system_, guess, end, newton);
    branch_.evaluations += solved.evaluations;
    if (!solved.converged) return false;
    Node node{Scaled(solved.y, end), solved.at, next.T};
    branch_.points.push_back(PointOf(node, PointKind::kEnd));
    // Scaling p and back can round, so the exact end value is restored.
    branch_.points.back().p = end;
    return true;
  }

  void Run(const Eigen::VectorXd& start) {
    const double lo = std::min(settings_.from, settings_.to), hi = std::max(settings_.from, settings_.to);
    Node node;
    node.X = Scaled(start, settings_.from);
    std::string failure;
    if (!Evaluate(node.X, node.at, failure)) {
      branch_.stop = "the starting point cannot be evaluated: " + failure;
      return;
    }
    Eigen::VectorXd direction = Eigen::VectorXd::Zero(n_ + 1);
    // Points the first tangent towards `to`. If Fy is singular at the start, the extended matrix
    // is too, and the run stops without a tangent.
    direction[n_] = settings_.to >= settings_.from ? 1.0 : -1.0;
    const std::optional<Eigen::VectorXd> T = Tangent(node.at, direction);
    if (!T) {
      branch_.stop = "the branch has no tangent at the starting point";
      return;
    }
    node.T = *T;
    branch_.points.push_back(PointOf(node, PointKind::kStart));
    double h = settings_.initialStep;
    while (static_cast<int>(branch_.points.size()) < settings_.maxPoints) {
      int iterations = 0;
      std::optional<Node> next = Correct(node, h, iterations, failure);
      // Both tangents have unit length, so the dot product is the cosine; 0.95 allows a turn of
      // about 18 degrees.
      if (next && next->T.dot(node.T) < kLeastTangentCosine) {
        next.reset();
        failure = "the branch turns too sharply";
      }
      if (!next) {
        // The retry starts from the unchanged node. With h = 0.1 and minStep = 0.03, it tries 0.05
        // and then stops at 0.025, reporting the latest failure.
        h *= 0.5;
        if (h < settings_.minStep) {
          branch_.stop = "the branch cannot be followed beyond p = " + Number(P(node.X)) + ": " + failure;
          return;
        }
        continue;
      }
      const double p = P(next->X);
      // Either end finishes the run: after a fold the branch may leave through `from`, and
      // reachedEnd is set then too.
      if (p > hi || p < lo) {
        if (!AddEndPoint(node, *next, p > hi ? hi : lo)) {
          branch_.stop = "no steady state at the end p = " + Number(p > hi ? hi : lo);
          return;
        }
        branch_.reachedEnd = true;
        branch_.stop = "the branch reached p = " + Number(branch_.points.back().p);
        return;
      }
      // Must be read before AddSpecialPoints, which can append points and so change what back()
      // refers to.
      const int unstableBefore = branch_.points.back().stability.unstableCount;
      BranchPoint nextPoint = PointOf(*next, PointKind::kRegular);
      const std::size_t before = branch_.points.size();
      AddSpecialPoints(node, branch_.points.back(), *next, nextPoint, h);
      // When no special point was located in this step, a changed unstable count is marked on the
      // new point itself.
      if (branch_.points.size() == before && nextPoint.stability.unstableCount != unstableBefore) {
        nextPoint.kind = PointKind::kStabilityChange;
      }
      branch_.points.push_back(std::move(nextPoint));
      node = std::move(*next);
      // Quick convergence lengthens the next step, for example 0.04 to 0.06; three or four
      // iterations leave it as it is.
      if (iterations <= 2) h = std::min(1.5 * h, settings_.maxStep);
      if (iterations >= 5) h *= 0.5;
    }
    branch_.stop = "the branch has " + std::to_string(settings_.maxPoints) + " points, the most it may have";
  }

 private:
  SteadySystem& system_;
  const ContinuationSettings& settings_;
  Branch& branch_;
  int n_;
  double pScale_ = 1.0;
};

}  // namespace

Branch Continue(SteadySystem& system, const Eigen::VectorXd& start, const ContinuationSettings& settings) {
  Branch branch;
  Follower(system, settings, branch).Run(start);
  return branch;
}

}  // namespace cell::steady
