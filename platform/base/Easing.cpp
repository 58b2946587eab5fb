/*
 * Computes quadratic easing curves over one shared input clamp.
 */
#include "platform/base/Easing.h"

#include <algorithm>
#include <cmath>

namespace kf {

namespace {

// An infinity of either sign also gives 0.
double clampedFraction(double t) { return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0; }

}  // namespace

double easeInOut(double t) {
  const double x = clampedFraction(t);
  // The halves mirror: 0.25 gives 0.125, 0.75 gives 0.875.
  return x < 0.5 ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2) / 2;
}

double easeOut(double t) {
  const double x = clampedFraction(t);
  return 1 - (1 - x) * (1 - x);
}

}  // namespace kf
