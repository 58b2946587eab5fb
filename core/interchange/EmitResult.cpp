/*
 * Appends one emit report to another, list by list, and hands out a single shared empty report
 * that is built on first use.
 */
#include "core/interchange/EmitResult.h"

namespace kestrow::interchange {

const EmitResult& EmitResult::empty() {
  static const EmitResult result;
  return result;
}

void EmitResult::merge(const EmitResult& other) {
  applied.insert(applied.end(), other.applied.begin(), other.applied.end());
  dropped.insert(dropped.end(), other.dropped.begin(), other.dropped.end());
  coerced.insert(coerced.end(), other.coerced.begin(), other.coerced.end());
}

}  // namespace kestrow::interchange
