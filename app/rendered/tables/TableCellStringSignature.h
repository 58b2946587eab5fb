#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/rendered/tables/TableBlockRepresentable.h"
#include "app/rendered/tables/TableRenderCache.h"

namespace kestrow::rendered::tables {

// What a grid's cell strings depend on: the render key's hash (`keyHash`, computed by the
// caller) for a table without timers; with a timer context also its `now` and each timer's
// effective start (a paused timer: now less its paused time), so a tick or a timer started,
// paused or reset changes it. Valid within one run. Main thread.
[[nodiscard]] uint64_t cellStringSignature(
    const std::optional<TimerRenderContext>& timerContext, uint64_t keyHash,
    const TableRenderCache::Key& key, const std::vector<TableInlineTimerDescriptor>& descriptors);

}  // namespace kestrow::rendered::tables
