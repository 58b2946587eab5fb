#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

#include "app/sync/ItemSearch.h"
#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/SyncEngine.h"
#include "app/sync/SyncProjectionInternal.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"

namespace kestrow::sync {

namespace {

// The rows of `items` a window re-hashes; none when the array must be recomputed in full.
std::optional<std::vector<std::size_t>> windowRows(const std::vector<uint64_t>* prior,
                                                   const SyncEngine::ItemList& items,
                                                   const SyncEngine::SubhashWindow& window) {
  if ((!window.resolutionReused && !window.incrementalResolve) || prior == nullptr ||
      prior->size() != items.size()) {
    return std::nullopt;
  }
  static const std::set<int64_t> noLines;
  const std::set<int64_t>& touchedLines =
      window.touchedLines != nullptr ? *window.touchedLines : noLines;
  std::vector<std::size_t> rows;
  if (window.incrementalResolve) {
    if (window.rows != nullptr) return *window.rows;
    if (window.applyScope != nullptr) {
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (touchedLines.contains(items[i]->range().start.line) ||
            window.applyScope->contains(items[i]->id())) {
          rows.push_back(i);
        }
      }
      return rows;
    }
    if (!window.segment) return std::nullopt;
    const auto [begin, end] = SyncEngine::segmentNodeRange(window.segment->lowerBarrier,
                                                           window.segment->upperRule, items);
    for (std::size_t i = begin; i < end; ++i) rows.push_back(i);
    return rows;
  }
  for (const int64_t line : touchedLines) {
    const auto index = itemIndexStartingAt(items, line);
    if (!index) return std::nullopt;
    rows.push_back(*index);
  }
  return rows;
}

// Re-hashes `prior` where the window allows; none when it must be recomputed in full (and then
// `owned` is left as it was). A prior array the caller gives up (`owned`, the same as `prior`)
// is patched in place of a copy. The rows whose hash changed are added to `changed` when given.
template <class Hash>
std::optional<std::vector<uint64_t>> windowedSubhashes(
    const std::vector<uint64_t>* prior, const SyncEngine::ItemList& items,
    const SyncEngine::SubhashWindow& window, Hash hash, std::vector<uint64_t>* owned = nullptr,
    std::vector<std::size_t>* changed = nullptr) {
  const auto rows = windowRows(prior, items, window);
  if (!rows) return std::nullopt;
  std::vector<uint64_t> updated = owned != nullptr ? std::move(*owned) : *prior;
  for (const std::size_t i : *rows) {
    const uint64_t fresh = hash(*items[i]);
    if (changed != nullptr && updated[i] != fresh) changed->push_back(i);
    updated[i] = fresh;
  }
  return updated;
}

template <class Hash>
std::vector<uint64_t> allSubhashes(const SyncEngine::ItemList& items, Hash hash) {
  std::vector<uint64_t> hashes;
  hashes.reserve(items.size());
  for (const auto& item : items) hashes.push_back(hash(*item));
  return hashes;
}

}  // namespace

std::pair<std::size_t, std::size_t> SyncEngine::segmentNodeRange(int64_t lowerBarrier,
                                                                 int64_t upperRule,
                                                                 const ItemList& items) {
  const auto lineOf = [](const std::shared_ptr<document::ItemNode>& item) {
    return item->range().start.line;
  };
  const auto begin =
      std::upper_bound(items.begin(), items.end(), lowerBarrier,
                       [&](int64_t line, const std::shared_ptr<document::ItemNode>& item) {
                         return line < lineOf(item);
                       });
  const auto end = std::lower_bound(items.begin(), items.end(), upperRule,
                                    [&](const std::shared_ptr<document::ItemNode>& item,
                                        int64_t line) { return lineOf(item) < line; });
  const auto first = static_cast<std::size_t>(begin - items.begin());
  // Barriers the wrong way round enclose nothing.
  const auto last = std::max(first, static_cast<std::size_t>(end - items.begin()));
  return {first, last};
}

std::vector<uint64_t> SyncEngine::updateNodeSubhashes(const std::vector<uint64_t>* prior,
                                                      const ItemList& items,
                                                      const SubhashWindow& window) {
  const auto hash = [](const document::ItemNode& item) { return nodeContentSubhash(item); };
  if (auto updated = windowedSubhashes(prior, items, window, hash)) return std::move(*updated);
  return allSubhashes(items, hash);
}

std::vector<uint64_t> SyncEngine::updateRenderSubhashes(const std::vector<uint64_t>* prior,
                                                        const ItemList& items,
                                                        const SubhashWindow& window) {
  const auto hash = [](const document::ItemNode& item) { return nodeRenderSubhash(item); };
  if (auto updated = windowedSubhashes(prior, items, window, hash)) return std::move(*updated);
  return allSubhashes(items, hash);
}

SyncEngine::Digests SyncEngine::recordDigests(const kf::Text& path, const ItemList& projected,
                                              const ProjectInput& input, const LinkPhase& links,
                                              const std::vector<ChangedRow>* changedRows,
                                              const LineSplice* splice) {
  std::vector<std::size_t> rowIndices;
  if (changedRows != nullptr) {
    rowIndices.reserve(changedRows->size());
    for (const ChangedRow& row : *changedRows) rowIndices.push_back(row.index);
  }
  const SubhashWindow window{.resolutionReused = input.resolutionReused,
                             .incrementalResolve = input.incrementalResolve,
                             .segment = input.segment,
                             .touchedLines = &input.touched.touchedLines,
                             .applyScope = input.applyScope ? &*input.applyScope : nullptr,
                             .rows = changedRows != nullptr ? &rowIndices : nullptr};
  const std::vector<uint64_t>* priorContent = perNodeSubhash_.peek(path);
  const std::vector<uint64_t>* priorRender = perNodeRenderSubhash_.peek(path);
  if ((input.resolutionReused || input.incrementalResolve) && priorContent != nullptr &&
      priorContent->size() == projected.size()) {
    ++counters_.digestsWindowed;
  }
  std::vector<uint64_t> content;
  std::vector<uint64_t> render;
  std::vector<RowPlace> places;
  bool placesKnown = false;
  // Off the splice route the stored content array is taken over: either the rows a window
  // changed in it are noted, or it is kept here as it was.
  std::optional<std::vector<uint64_t>> storedContent;
  std::optional<std::vector<std::size_t>> contentRowsChanged;
  const std::size_t storedRows =
      splice != nullptr
          ? projected.size() + (splice->last - splice->first) - splice->inserted.size()
          : 0;
  if (splice != nullptr && priorContent != nullptr && priorRender != nullptr &&
      priorContent->size() == storedRows && priorRender->size() == storedRows) {
    // The hashes read an item's line: the new rows and every moved row are hashed afresh, and of
    // the rows above only those the splice made afresh.
    ++counters_.digestsWindowed;
    // The moved rows' words moved with them (see `placeShifts`); the rows the splice made
    // afresh, and the moved rows whose place changed otherwise, hashed.
    ++counters_.digestsMoved;
    const std::size_t firstMoved = splice->first + splice->inserted.size();
    // The rows made afresh, each once: a moved copy carrying an override is both among the rows
    // the splice made afresh and among the moved rows placed afresh.
    assert(std::is_sorted(splice->movedAfresh.begin(), splice->movedAfresh.end()) &&
           std::is_sorted(splice->changed.begin(), splice->changed.end()));
    std::vector<std::size_t> afresh;
    afresh.reserve(splice->changed.size() + splice->movedAfresh.size());
    std::set_union(splice->changed.begin(), splice->changed.end(), splice->movedAfresh.begin(),
                   splice->movedAfresh.end(), std::back_inserter(afresh));
    // The stored arrays are taken out of their maps and patched where they are (the arrays made
    // here are stored in their place): the window's rows replace the spliced ones and the moved
    // rows take their shifts.
    // A row made afresh whose copy only moved takes its place shift on the hash stored for the
    // copy before it: a moved row's stored hash is its hash less the move's shift.
    assert(std::is_sorted(splice->placeMoved.begin(), splice->placeMoved.end(),
                          [](const LineSplice::PlaceMove& a, const LineSplice::PlaceMove& b) {
                            return a.row < b.row;
                          }));
    const auto contentHash = [](const document::ItemNode& item) {
      return nodeContentSubhash(item);
    };
    const auto renderHash = [](const document::ItemNode& item) { return nodeRenderSubhash(item); };
    const auto spliceWindow = [&](std::vector<uint64_t>& hashes, auto hash) {
      std::vector<uint64_t> window;
      window.reserve(firstMoved - splice->first);
      for (std::size_t i = splice->first; i < firstMoved; ++i)
        window.push_back(hash(*projected[i]));
      projection::replaceRange(hashes, splice->first, splice->last, std::move(window));
    };
    const auto hashAfresh = [&](std::vector<uint64_t>& hashes, auto hash) {
      auto placeMoved = splice->placeMoved.begin();
      for (const std::size_t i : afresh) {
        while (placeMoved != splice->placeMoved.end() && placeMoved->row < i) ++placeMoved;
        if (placeMoved != splice->placeMoved.end() && placeMoved->row == i) {
          const uint64_t moved = i >= firstMoved ? splice->movedShifts[i - firstMoved] : 0;
          hashes[i] += placeMoved->shift - moved;
        } else {
          hashes[i] = hash(*projected[i]);
        }
      }
    };
    priorContent = nullptr;
    priorRender = nullptr;
    content = std::move(*perNodeSubhash_.take(path));
    render = std::move(*perNodeRenderSubhash_.take(path));
    spliceWindow(content, contentHash);
    spliceWindow(render, renderHash);
    // Both arrays in one pass over the moved rows: each row's shift is read once.
    assert(content.size() == projected.size() && render.size() == projected.size());
    for (std::size_t i = firstMoved; i < projected.size(); ++i) {
      const uint64_t shift = splice->movedShifts[i - firstMoved];
      content[i] += shift;
      render[i] += shift;
    }
    hashAfresh(content, contentHash);
    hashAfresh(render, renderHash);
    const std::vector<RowPlace>* priorPlaces = perNodePlace_.peek(path);
    if (priorPlaces != nullptr && priorPlaces->size() == storedRows) {
      // The same rule as the subhashes: kept above, placed afresh in the window and where the
      // splice made a row afresh, moved with the lines below.
      places = std::move(*perNodePlace_.take(path));
      std::vector<RowPlace> window;
      window.reserve(firstMoved - splice->first);
      for (std::size_t i = splice->first; i < firstMoved; ++i)
        window.push_back(placeOf(*projected[i]));
      projection::replaceRange(places, splice->first, splice->last, std::move(window));
      for (std::size_t i = firstMoved; i < projected.size(); ++i) {
        RowPlace& moved = places[i];
        moved.line += splice->delta;
        if (moved.headingLine != RowPlace::noHeading && moved.headingLine >= splice->oldMovedFrom)
          moved.headingLine += splice->delta;
      }
      for (const std::size_t i : afresh) places[i] = placeOf(*projected[i]);
      placesKnown = true;
    }
  } else {
    // The stored arrays are replaced below: a window patches them instead of a copy of them.
    // The rows whose content subhash changed are noted, for the places below; a content array
    // recomputed in full leaves the stored one in `storedContent` to compare with.
    const auto windowed = [&](std::optional<std::vector<uint64_t>>& stored, auto hash,
                              std::vector<std::size_t>* changed) {
      std::vector<uint64_t>* owned = stored ? &*stored : nullptr;
      if (auto updated = windowedSubhashes(owned, projected, window, hash, owned, changed)) {
        stored.reset();
        return std::move(*updated);
      }
      return allSubhashes(projected, hash);
    };
    storedContent = perNodeSubhash_.take(path);
    std::optional<std::vector<uint64_t>> storedRender = perNodeRenderSubhash_.take(path);
    priorContent = nullptr;
    priorRender = nullptr;
    contentRowsChanged.emplace();
    content = windowed(
        storedContent, [](const document::ItemNode& item) { return nodeContentSubhash(item); },
        &*contentRowsChanged);
    if (storedContent) contentRowsChanged.reset();
    render = windowed(
        storedRender, [](const document::ItemNode& item) { return nodeRenderSubhash(item); },
        nullptr);
  }

  // A link's resolution is not in the text, and a heading's text reaches the rows of its section.
  if (links.linkLines) {
    for (const int64_t line : *links.linkLines) {
      if (const auto index = itemIndexStartingAt(projected, line))
        render[*index] = nodeRenderSubhash(*projected[*index]);
    }
  }
  // The section heading is part of an item's content hash as well as of its snapshot, so both
  // arrays take the heading correction.
  for (const int64_t line : input.touched.touchedLines) {
    const auto index = itemIndexStartingAt(projected, line);
    if (!index || projected[*index]->type() != markup::ItemType::heading) continue;
    for (std::size_t i = *index + 1; i < projected.size(); ++i) {
      const markup::ItemType type = projected[i]->type();
      if (type == markup::ItemType::heading || type == markup::ItemType::horizontalRule) break;
      render[i] = nodeRenderSubhash(*projected[i]);
      const uint64_t fresh = nodeContentSubhash(*projected[i]);
      if (contentRowsChanged && content[i] != fresh) contentRowsChanged->push_back(i);
      content[i] = fresh;
    }
  }

  if (!placesKnown) {
    // A row's content subhash holds its place: a row whose subhash is the stored one at its
    // index is in the stored place, and only the others are read.
    const std::vector<RowPlace>* priorPlaces = perNodePlace_.peek(path);
    const std::vector<uint64_t>* storedHashes =
        priorContent != nullptr ? priorContent : (storedContent ? &*storedContent : nullptr);
    if (priorPlaces != nullptr && priorPlaces->size() == projected.size() && contentRowsChanged) {
      // Taken out, not copied: the places below are stored in their place.
      places = std::move(*perNodePlace_.take(path));
      for (const std::size_t i : *contentRowsChanged) places[i] = placeOf(*projected[i]);
    } else if (priorPlaces != nullptr && storedHashes != nullptr &&
               priorPlaces->size() == projected.size() &&
               storedHashes->size() == projected.size()) {
      places = std::move(*perNodePlace_.take(path));
      for (std::size_t i = 0; i < projected.size(); ++i) {
        if (content[i] != (*storedHashes)[i]) places[i] = placeOf(*projected[i]);
      }
    } else {
      places.reserve(projected.size());
      for (const auto& row : projected) places.push_back(placeOf(*row));
    }
  }

#ifndef NDEBUG
  for (std::size_t i = 0; i < projected.size(); ++i)
    assert(places[i] == placeOf(*projected[i]) && "a row's stored place is the one it has");
  if (splice != nullptr) {
    for (std::size_t i = 0; i < projected.size(); ++i) {
      assert(content[i] == nodeContentSubhash(*projected[i]) &&
             render[i] == nodeRenderSubhash(*projected[i]) &&
             "a spliced row's subhashes are the ones a fresh hash gives");
    }
  }
#endif

  const NoteFolds folds = foldNoteSubhashes(content, render);
  Digests digests{.nodesHash = folds.content, .renderStructureFold = folds.render};
  perNodeSubhash_.insert(std::move(content), path);
  perNodeRenderSubhash_.insert(std::move(render), path);
  perNodePlace_.insert(std::move(places), path);
  lastRenderStructureFold_.insert(digests.renderStructureFold, path);
  const int64_t* previous = lastSyncHashes_.peek(path);
  digests.nodesChanged = previous == nullptr || *previous != digests.nodesHash;
  if (digests.nodesChanged) lastSyncHashes_.insert(digests.nodesHash, path);
  return digests;
}

}  // namespace kestrow::sync
