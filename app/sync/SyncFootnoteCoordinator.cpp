#include "app/sync/SyncFootnoteCoordinator.h"

#include <algorithm>
#include <cassert>

#include "app/sync/ItemSearch.h"
#include "core/document/ItemFootnotes.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainThread.h"
#include "platform/base/PerfRecorder.h"

namespace kestrow::sync {

namespace {

bool everyTouchedLineIsSentinelFree(const std::vector<document::ItemPtr>& items,
                                    const std::set<int64_t>& touchedLines) {
  kf::assertMain();
  return std::all_of(touchedLines.begin(), touchedLines.end(), [&](int64_t line) {
    const auto index = itemIndexStartingAt(items, line);
    return index.has_value() && items[*index]->contentSentinels().empty();
  });
}

// Every sentinel and every definition has a pair. A touched line that none names held neither
// before the edit; when it holds no sentinel and no definition after it either (and no line
// moved, which a reused resolution implies), the numbering of both is unchanged and so is every
// pair.
bool keepsEveryPair(const std::vector<search::FootnotePair>& stored,
                    const std::vector<document::ItemPtr>& items,
                    const std::set<int64_t>& touchedLines) {
  for (const search::FootnotePair& pair : stored) {
    if (touchedLines.contains(pair.sentinelLineNumber) ||
        (pair.definitionLineNumber && touchedLines.contains(*pair.definitionLineNumber)))
      return false;
  }
  return std::all_of(touchedLines.begin(), touchedLines.end(), [&](int64_t line) {
    const auto index = itemIndexStartingAt(items, line);
    return index.has_value() &&
           search::footnoteRoleOf(items[*index]->type()) != search::FootnoteRole::definition;
  });
}

// Whether the rows at `restated`, unedited, are left out of pairing as they were when `stored` was
// paired: a row with sentinels counts each of them, each with a pair naming its line; a
// definition at top level counts once, with a pair naming its line. A definition inside a block
// counts by its group, which a row alone does not tell: then nothing is known.
bool keepsEveryExclusion(const std::vector<search::FootnotePair>& stored,
                         const std::vector<document::ItemPtr>& items,
                         const std::vector<std::size_t>& restated) {
  for (const std::size_t index : restated) {
    const document::ItemNode& row = *items[index];
    const search::FootnoteRole role = search::footnoteRoleOf(row.type());
    if (role == search::FootnoteRole::sentinelFree) continue;
    const bool definition = role == search::FootnoteRole::definition;
    if (definition && (row.isInBlock() || !row.contentSentinels().empty())) return false;
    if (!definition && row.contentSentinels().empty()) continue;
    const int64_t line = row.lineNumber();
    const bool paired = std::any_of(stored.begin(), stored.end(), [&](const auto& pair) {
      return definition ? pair.definitionLineNumber == line : pair.sentinelLineNumber == line;
    });
    if (paired == row.isExcludedFromFootnotes()) return false;
  }
  return true;
}

std::vector<search::FootnotePair> pairsOf(const std::vector<document::ItemPtr>& items) {
  std::vector<document::ItemNode*> raw;
  raw.reserve(items.size());
  for (const auto& item : items) raw.push_back(item.get());
  return document::FootnotePairing::pairsOnly(raw);
}

}  // namespace

std::vector<search::FootnotePair> SyncFootnoteCoordinator::pairs(
    const kf::Text& path, const std::vector<document::ItemPtr>& items,
    const std::set<int64_t>& touchedLines, bool resolutionReused, kf::PerfRecorder* recorder,
    const std::vector<std::size_t>* restated) {
  const auto* stored = lastFootnotePairs_.peek(path);
  std::vector<search::FootnotePair> result;
  const bool restatedKept =
      restated == nullptr || (stored != nullptr && keepsEveryExclusion(*stored, items, *restated));
  if (resolutionReused && stored != nullptr && restatedKept && stored->empty() &&
      everyTouchedLineIsSentinelFree(items, touchedLines)) {
    result = {};
  } else if (resolutionReused && stored != nullptr && restatedKept &&
             everyTouchedLineIsSentinelFree(items, touchedLines) &&
             keepsEveryPair(*stored, items, touchedLines)) {
    result = *stored;
  } else {
    result = kf::timePhase(recorder, "FootnotePair", [&] { return pairsOf(items); });
  }
  assert(result == pairsOf(items) && "kept footnote pairs are the pairs of the rows");
  lastFootnotePairs_.insert(result, path);
  return result;
}

std::optional<std::vector<search::FootnotePair>> SyncFootnoteCoordinator::shiftedPairs(
    const kf::Text& path, int64_t windowStart, int64_t oldMovedFrom, int64_t delta) {
  const auto* stored = lastFootnotePairs_.peek(path);
  if (stored == nullptr) return std::nullopt;
  const auto replaced = [&](int64_t line) { return line >= windowStart && line < oldMovedFrom; };
  const auto moved = [&](int64_t& line) {
    if (line >= oldMovedFrom) line += delta;
  };
  std::vector<search::FootnotePair> shifted = *stored;
  for (search::FootnotePair& pair : shifted) {
    // A definition no sentinel refers to has no sentinel line (-1).
    if (pair.sentinelLineNumber >= 0) {
      if (replaced(pair.sentinelLineNumber)) return std::nullopt;
      moved(pair.sentinelLineNumber);
    }
    if (pair.definitionLineNumber) {
      if (replaced(*pair.definitionLineNumber)) return std::nullopt;
      moved(*pair.definitionLineNumber);
    }
  }
  lastFootnotePairs_.insert(shifted, path);
  return shifted;
}

}  // namespace kestrow::sync
