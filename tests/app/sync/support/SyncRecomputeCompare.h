// What a sync's applied result must share with a fresh engine's full recompute of the same text,
// and the engine's kept subhashes with a full re-hash: the comparisons of the sync differential
// tests, with messages that name the first differing item and its fields. Defined in
// SyncRecomputeCompare.cpp, compiled once for every suite that uses them.
#pragma once

#include <vector>

#include "app/sync/SyncEngine.h"
#include "core/markup/ProcessedItem.h"
#include "platform/base/Text.h"

namespace kestrow::sync::synctest {

using Lines = std::vector<kf::Text>;

// A result the caller keeps across later syncs, with copies of its lists as they were when it was
// taken: the engine must never change a list a caller still holds. (Its rows may be the live
// tree's own items, which edits change in place: only the lists are checked.)
struct HeldResult {
  explicit HeldResult(SyncResult taken);

  void expectUnchanged() const;

  SyncResult result;
  SyncEngine::ItemList rows;
  std::vector<markup::ProcessedItem> processed;
};

// An engine with the default prefixes and neither vault nor note-link services.
SyncEngine plainEngine();

kf::Text joined(const Lines& lines);

// The first processed item that differs, readable.
void expectSameProcessedItems(const std::vector<markup::ProcessedItem>& applied,
                              const std::vector<markup::ProcessedItem>& expected);

// `parsed`: the applied run parsed the whole text, so its processed items are the parser's;
// otherwise they are derived from the tree, as a full derivation over the fresh tree gives them.
void expectSameResult(const SyncResult& applied, const SyncResult& fresh, bool parsed);

// The engine's kept arrays against a full re-hash of the items it answered with.
void expectKeptSubhashesFresh(const SyncEngine& engine, const kf::Text& path,
                              const SyncResult& result);

}  // namespace kestrow::sync::synctest
