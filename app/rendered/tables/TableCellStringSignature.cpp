/*
 * Reduces the inputs that decide a grid's cell strings to one 64-bit value: without a timer
 * context the caller's hash passes through unchanged, otherwise the key is hashed afresh and the
 * time and the descriptors are folded in one after another.
 */
#include "app/rendered/tables/TableCellStringSignature.h"

#include <bit>

#include "platform/base/Hasher.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered::tables {

namespace {

void combineDate(kf::Hasher& hasher, kf::Date date) {
  // Adding 0.0 turns negative zero into positive zero, so two dates that compare equal also give
  // the same bits.
  hasher.combineUInt(std::bit_cast<uint64_t>(date.secondsSinceReference + 0.0));
}

}  // namespace

uint64_t cellStringSignature(const std::optional<TimerRenderContext>& timerContext,
                             uint64_t keyHash, const TableRenderCache::Key& key,
                             const std::vector<TableInlineTimerDescriptor>& descriptors) {
  if (!timerContext) return keyHash;
  kf::assertMain();
  kf::Hasher hasher;
  hasher.combineUInt(TableRenderCache::KeyHash{}(key));
  combineDate(hasher, timerContext->now);
  for (const TableInlineTimerDescriptor& descriptor : descriptors) {
    hasher.combineUInt(static_cast<uint64_t>(descriptor.lineNumber));
    hasher.combineText(descriptor.content);
    const std::optional<kf::Date> start = TableBlockRepresentable::effectiveTimerStart(
        *timerContext, descriptor.lineNumber, descriptor.content);
    hasher.combineOptional(start, [](kf::Hasher& into, kf::Date date) { combineDate(into, date); });
  }
  return hasher.finish();
}

}  // namespace kestrow::rendered::tables
