#include "platform/base/Easing.h"

#include <algorithm>
#include <cmath>

namespace kf {

double easeInOut(double t) {
  const double x = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
  return x < 0.5 ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2) / 2;
}

}  // namespace kf
