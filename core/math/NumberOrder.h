#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrow::math {

// Ascending with every NaN after every number: a strict weak order, unlike plain `<`, which
// makes std::sort undefined when a NaN is present.
inline bool numberPrecedes(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

inline void sortNumbers(std::vector<double>& numbers) {
  std::sort(numbers.begin(), numbers.end(), numberPrecedes);
}

}  // namespace kestrow::math
