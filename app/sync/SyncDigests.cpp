#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

#include "app/sync/ItemSearch.h"
#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/SyncEngine.h"
#include "app/sync/SyncEngineState.h"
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

// The lines of a stored place.
RowLines linesOf(const SyncEngine::RowPlace& place) {
  return RowLines{.line = place.line,
                  .headingLine = place.headingLine != SyncEngine::RowPlace::noHeading
                                     ? std::optional<int64_t>(place.headingLine)
                                     : std::nullopt};
}

// The lines word of the row at `at` of `places`, after the row before it.
uint64_t placeLinesWord(const std::vector<SyncEngine::RowPlace>& places, std::size_t at) {
  if (at == 0) return linesWord(linesOf(places[0]), nullptr);
  const RowLines previous = linesOf(places[at - 1]);
  return linesWord(linesOf(places[at]), &previous);
}

// The subhash `hash` gives the row at `at` of `items`, after the row before it.
template <class Hash>
uint64_t rowHash(const SyncEngine::ItemList& items, std::size_t at, Hash hash) {
  return hash(*items[at], at > 0 ? items[at - 1].get() : nullptr);
}

// Whether the row at `at` of `items` is in the place `places` gives it (false when not known).
bool placeKept(const std::vector<SyncEngine::RowPlace>* places, const SyncEngine::ItemList& items,
               std::size_t at) {
  return places != nullptr && places->size() == items.size() &&
         (*places)[at] == SyncEngine::placeOf(*items[at]);
}

// Re-hashes `prior` where the window allows, and the row after each re-hashed row not known to
// be in its stored place (that row's words are relative to it); none when it must be recomputed
// in full (and then `owned` is left as it was). A prior array the caller gives up (`owned`, the
// same as `prior`) is patched in place of a copy. The rows re-hashed are added to `rehashed`
// when given.
template <class Hash>
std::optional<std::vector<uint64_t>> windowedSubhashes(
    const std::vector<uint64_t>* prior, const SyncEngine::ItemList& items,
    const SyncEngine::SubhashWindow& window, Hash hash, std::vector<uint64_t>* owned = nullptr,
    std::vector<std::size_t>* rehashed = nullptr) {
  const auto rows = windowRows(prior, items, window);
  if (!rows) return std::nullopt;
  std::vector<uint64_t> updated = owned != nullptr ? std::move(*owned) : *prior;
  const auto rehash = [&](std::size_t at) {
    updated[at] = rowHash(items, at, hash);
    if (rehashed != nullptr) rehashed->push_back(at);
  };
  for (std::size_t k = 0; k < rows->size(); ++k) {
    const std::size_t at = (*rows)[k];
    rehash(at);
    const std::size_t next = at + 1;
    const bool nextInWindow = k + 1 < rows->size() && (*rows)[k + 1] == next;
    if (next < items.size() && !nextInWindow && !placeKept(window.places, items, at)) rehash(next);
  }
  return updated;
}

constexpr auto contentHash = [](const document::ItemNode& item,
                                const document::ItemNode* previous) {
  return nodeContentSubhash(item, previous);
};
constexpr auto renderHash = [](const document::ItemNode& item, const document::ItemNode* previous) {
  return nodeRenderSubhash(item, previous);
};

}  // namespace

std::pair<std::size_t, std::size_t> SyncEngine::segmentNodeRange(int64_t lowerBarrier,
                                                                 int64_t upperRule,
                                                                 const ItemList& items) {
  const auto lineOf = [](const document::ItemPtr& item) { return item->range().start.line; };
  const auto begin = std::upper_bound(
      items.begin(), items.end(), lowerBarrier,
      [&](int64_t line, const document::ItemPtr& item) { return line < lineOf(item); });
  const auto end = std::lower_bound(
      items.begin(), items.end(), upperRule,
      [&](const document::ItemPtr& item, int64_t line) { return lineOf(item) < line; });
  const auto first = static_cast<std::size_t>(begin - items.begin());
  // Barriers the wrong way round enclose nothing.
  const auto last = std::max(first, static_cast<std::size_t>(end - items.begin()));
  return {first, last};
}

std::vector<uint64_t> SyncEngine::updateNodeSubhashes(const std::vector<uint64_t>* prior,
                                                      const ItemList& items,
                                                      const SubhashWindow& window) {
  if (auto updated = windowedSubhashes(prior, items, window, contentHash))
    return std::move(*updated);
  return contentSubhashesOf(items);
}

std::vector<uint64_t> SyncEngine::updateRenderSubhashes(const std::vector<uint64_t>* prior,
                                                        const ItemList& items,
                                                        const SubhashWindow& window) {
  if (auto updated = windowedSubhashes(prior, items, window, renderHash))
    return std::move(*updated);
  return renderSubhashesOf(items);
}

SyncEngine::RowDigests SyncEngine::splicedDigests(const ItemList& projected,
                                                  const LineSplice& splice, RowDigests stored,
                                                  ChunkedNoteFolds* folds) {
  std::vector<uint64_t>& content = stored.content;
  std::vector<uint64_t>& render = stored.render;
  std::vector<RowPlace>& places = stored.places;
  const std::size_t first = splice.first;
  const std::size_t firstMoved = first + splice.inserted.size();
  const std::size_t rows = projected.size();
  // The rows made afresh or retitled, each once: a moved copy carrying an override is both among
  // the rows the splice made afresh and among the moved rows placed afresh. The window's rows are
  // hashed with it.
  assert(std::is_sorted(splice.movedAfresh.begin(), splice.movedAfresh.end()) &&
         std::is_sorted(splice.changed.begin(), splice.changed.end()));
  assert(std::is_sorted(splice.placeMoved.begin(), splice.placeMoved.end(),
                        [](const LineSplice::PlaceMove& a, const LineSplice::PlaceMove& b) {
                          return a.row < b.row;
                        }));
  assert(std::is_sorted(splice.retitled.begin(), splice.retitled.end()));
  std::vector<std::size_t> afresh;
  afresh.reserve(splice.changed.size() + splice.movedAfresh.size());
  std::set_union(splice.changed.begin(), splice.changed.end(), splice.movedAfresh.begin(),
                 splice.movedAfresh.end(), std::back_inserter(afresh));
  if (!splice.retitled.empty()) {
    std::vector<std::size_t> made = std::move(afresh);
    afresh.clear();
    afresh.reserve(made.size() + splice.retitled.size());
    std::set_union(made.begin(), made.end(), splice.retitled.begin(), splice.retitled.end(),
                   std::back_inserter(afresh));
  }
  afresh.erase(std::remove_if(afresh.begin(), afresh.end(),
                              [&](std::size_t i) { return i >= first && i < firstMoved; }),
               afresh.end());
  // A row made afresh whose copy only moved keeps the copy's stored hashes, its words exchanged.
  const auto placeMovedAt = [&](std::size_t i) {
    const auto at = std::lower_bound(
        splice.placeMoved.begin(), splice.placeMoved.end(), i,
        [](const LineSplice::PlaceMove& move, std::size_t row) { return move.row < row; });
    return at != splice.placeMoved.end() && at->row == i ? &*at : nullptr;
  };
  // The stored index of a row outside the window.
  const auto storedIndex = [&](std::size_t i) {
    return i < first ? i : i - firstMoved + splice.last;
  };

  // The rows that keep their stored hashes but for their lines word, with that word as stored:
  // read before the places move. Each is the first moved row, a row after one made afresh or a
  // copy that only moved; the moved rows whose heading moved otherwise than the heading of the
  // row before them are added by the walk below.
  struct Relined {
    std::size_t row = 0;
    uint64_t storedWord = 0;
  };
  std::vector<Relined> relined;
  const auto noteRelined = [&](std::size_t i) {
    if (i >= rows || (i >= first && i < firstMoved)) return;
    relined.push_back({.row = i, .storedWord = placeLinesWord(places, storedIndex(i))});
  };
  noteRelined(firstMoved);
  for (const std::size_t i : afresh) {
    if (placeMovedAt(i) != nullptr) noteRelined(i);
    noteRelined(i + 1);
  }

  // The window's rows hashed and placed afresh.
  const auto spliceWindow = [&](auto& list, auto make) {
    std::remove_reference_t<decltype(list)> window;
    window.reserve(firstMoved - first);
    for (std::size_t i = first; i < firstMoved; ++i) window.push_back(make(i));
    projection::replaceRange(list, first, splice.last, std::move(window));
  };
  spliceWindow(content, [&](std::size_t i) { return rowHash(projected, i, contentHash); });
  spliceWindow(render, [&](std::size_t i) { return rowHash(projected, i, renderHash); });
  spliceWindow(places, [&](std::size_t i) { return placeOf(*projected[i]); });
  if (folds != nullptr) folds->splice(first, splice.last, firstMoved - first);
  const auto touch = [folds](std::size_t i) {
    if (folds != nullptr) folds->touch(i);
  };
  assert(content.size() == rows && render.size() == rows && places.size() == rows);

  // The moved rows' places move with the lines below: each line by the edit's delta, each
  // heading line by it where the heading lies below the edited lines. A heading among the
  // edited lines (a copy's override can name one) is not known: that row is placed afresh, and
  // the row after it has its lines word exchanged. Else a row's lines word changes only where
  // its heading stayed while the heading of the row before it moved, or the other way round; a
  // row without a heading reads as one whose heading moved, for the row after it words its
  // heading from its own line, which moved.
  std::vector<std::size_t> placedAfresh;
  const int64_t delta = splice.delta;
  const int64_t windowStart = splice.windowStart;
  const int64_t oldMovedFrom = splice.oldMovedFrom;
  RowPlace* const moved = places.data();
  // No row moved when the stored rows' old first moved line is the largest integer.
  const int64_t movedFrom = firstMoved < rows ? oldMovedFrom + delta : oldMovedFrom;
  // The helpers of the rare turns take the loop's numbers by value: none of them has its address
  // taken, so that the loop keeps them in registers across its stores to the places.
  // The stored place of the moved row at `i`, from the place the loop below gave it.
  const auto storedPlace = [&placedAfresh, moved, delta, movedFrom](std::size_t i) {
    RowPlace place = moved[i];
    place.line = static_cast<int32_t>(place.line - delta);
    const bool unknown = !placedAfresh.empty() && placedAfresh.back() == i;
    if (!unknown && place.headingLine != RowPlace::noHeading && place.headingLine >= movedFrom)
      place.headingLine = static_cast<int32_t>(place.headingLine - delta);
    return place;
  };
  const auto noteStoredWord = [&relined](std::size_t i, const RowPlace& own,
                                         const RowPlace& before) {
    const RowLines previous = linesOf(before);
    relined.push_back({.row = i, .storedWord = linesWord(linesOf(own), &previous)});
  };
  // The row at `i` (placed) turned from or to a heading that stayed.
  const auto noteTurn = [&storedPlace, &noteStoredWord, moved, delta](std::size_t i,
                                                                      int64_t storedHeading) {
    noteStoredWord(i,
                   RowPlace{.line = static_cast<int32_t>(moved[i].line - delta),
                            .headingLine = static_cast<int32_t>(storedHeading)},
                   storedPlace(i - 1));
  };
  // The row at `i` (not yet moved) names a heading among the edited lines.
  const auto noteUnknown = [&placedAfresh, &noteStoredWord, moved, rows](std::size_t i) {
    placedAfresh.push_back(i);
    if (i + 1 < rows) noteStoredWord(i + 1, moved[i + 1], moved[i]);
  };
  const int64_t firstHeading = firstMoved < rows ? moved[firstMoved].headingLine : 0;
  bool previousKept = firstHeading != RowPlace::noHeading && firstHeading < windowStart;
  for (std::size_t i = firstMoved; i < rows; ++i) {
    RowPlace& place = moved[i];
    const int64_t heading = place.headingLine;
    if (heading >= oldMovedFrom) {
      place.line = static_cast<int32_t>(place.line + delta);
      place.headingLine = static_cast<int32_t>(heading + delta);
      if (previousKept) [[unlikely]]
        noteTurn(i, heading);
      previousKept = false;
    } else if (heading < windowStart) {
      place.line = static_cast<int32_t>(place.line + delta);
      const bool kept = heading != RowPlace::noHeading;
      if (kept && !previousKept) [[unlikely]]
        noteTurn(i, heading);
      previousKept = kept;
    } else [[unlikely]] {
      noteUnknown(i);
      place.line = static_cast<int32_t>(place.line + delta);
      previousKept = false;
    }
  }
  for (const std::size_t i : afresh) places[i] = placeOf(*projected[i]);
  for (const std::size_t i : placedAfresh) places[i] = placeOf(*projected[i]);

  // The rows made or placed afresh hashed; the copies that only moved take their group words'
  // change.
  std::vector<std::size_t> hashed;
  hashed.reserve(afresh.size() + placedAfresh.size());
  std::set_union(afresh.begin(), afresh.end(), placedAfresh.begin(), placedAfresh.end(),
                 std::back_inserter(hashed));
  for (const std::size_t i : hashed) {
    if (const LineSplice::PlaceMove* moved = placeMovedAt(i)) {
      if (moved->shift == 0) continue;
      content[i] += moved->shift;
      render[i] += moved->shift;
      touch(i);
    } else {
      const uint64_t contentNow = rowHash(projected, i, contentHash);
      const uint64_t renderNow = rowHash(projected, i, renderHash);
      if (contentNow == content[i] && renderNow == render[i]) continue;
      content[i] = contentNow;
      render[i] = renderNow;
      touch(i);
    }
  }
  // The lines words exchanged, once a row, now that every place is where it is.
  std::sort(relined.begin(), relined.end(),
            [](const Relined& a, const Relined& b) { return a.row < b.row; });
  relined.erase(std::unique(relined.begin(), relined.end(),
                            [](const Relined& a, const Relined& b) { return a.row == b.row; }),
                relined.end());
  for (const Relined& row : relined) {
    const std::size_t i = row.row;
    if (std::binary_search(hashed.begin(), hashed.end(), i) && placeMovedAt(i) == nullptr) continue;
    const uint64_t change = placeLinesWord(places, i) - row.storedWord;
    if (change == 0) continue;
    content[i] += change;
    render[i] += change;
    touch(i);
  }
  return stored;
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
  // A note whose lines a place cannot hold keeps none: its rows are then read where they lie.
  const bool placesKept = placesFit(projected);
  if (!placesKept) state_->perNodePlace_.removeValue(path);
  const std::vector<RowPlace>* priorPlaces = state_->perNodePlace_.peek(path);
  const SubhashWindow window{.resolutionReused = input.resolutionReused,
                             .incrementalResolve = input.incrementalResolve,
                             .segment = input.segment,
                             .touchedLines = &input.touched.touchedLines,
                             .applyScope = input.applyScope ? &*input.applyScope : nullptr,
                             .rows = changedRows != nullptr ? &rowIndices : nullptr,
                             .places = priorPlaces};
  const std::vector<uint64_t>* priorContent = state_->perNodeSubhash_.peek(path);
  const std::vector<uint64_t>* priorRender = state_->perNodeRenderSubhash_.peek(path);
  if ((input.resolutionReused || input.incrementalResolve) && priorContent != nullptr &&
      priorContent->size() == projected.size()) {
    ++counters_.digestsWindowed;
  }
  std::vector<uint64_t> content;
  std::vector<uint64_t> render;
  std::vector<RowPlace> places;
  bool placesKnown = false;
  // Off the splice route the stored content array is taken over: either the rows a window
  // re-hashed in it are noted, or it is kept here as it was.
  std::optional<std::vector<uint64_t>> storedContent;
  std::optional<std::vector<std::size_t>> rowsRehashed;
  const std::size_t storedRows =
      splice != nullptr
          ? projected.size() + (splice->last - splice->first) - splice->inserted.size()
          : 0;
  // The stored folds by runs, when they were made for the stored subhashes the route patches:
  // else they are made afresh below.
  std::optional<ChunkedNoteFolds> folds = state_->perNodeFolds_.take(path);
  bool foldsFollow = false;
  if (splice != nullptr && priorContent != nullptr && priorRender != nullptr &&
      priorPlaces != nullptr && priorContent->size() == storedRows &&
      priorRender->size() == storedRows && priorPlaces->size() == storedRows) {
    // The stored arrays are taken out of their maps and patched where they are (the arrays made
    // here are stored in their place).
    ++counters_.digestsWindowed;
    ++counters_.digestsMoved;
    foldsFollow = folds && folds->rows() == storedRows;
    RowDigests spliced =
        splicedDigests(projected, *splice,
                       {.content = std::move(*state_->perNodeSubhash_.take(path)),
                        .render = std::move(*state_->perNodeRenderSubhash_.take(path)),
                        .places = std::move(*state_->perNodePlace_.take(path))},
                       foldsFollow ? &*folds : nullptr);
    priorContent = nullptr;
    priorRender = nullptr;
    priorPlaces = nullptr;
    content = std::move(spliced.content);
    render = std::move(spliced.render);
    places = std::move(spliced.places);
    placesKnown = true;
  } else {
    // The stored arrays are replaced below: a window patches them instead of a copy of them.
    // The rows re-hashed are noted, for the places below; a content array recomputed in full
    // leaves the stored one in `storedContent` to compare with.
    const auto windowed = [&](std::optional<std::vector<uint64_t>>& stored, auto hash,
                              std::vector<std::size_t>* rehashed, bool& patched, auto all) {
      std::vector<uint64_t>* owned = stored ? &*stored : nullptr;
      if (auto updated = windowedSubhashes(owned, projected, window, hash, owned, rehashed)) {
        stored.reset();
        patched = true;
        return std::move(*updated);
      }
      patched = false;
      return all(projected);
    };
    storedContent = state_->perNodeSubhash_.take(path);
    std::optional<std::vector<uint64_t>> storedRender = state_->perNodeRenderSubhash_.take(path);
    priorContent = nullptr;
    priorRender = nullptr;
    rowsRehashed.emplace();
    bool contentPatched = false;
    bool renderPatched = false;
    content = windowed(storedContent, contentHash, &*rowsRehashed, contentPatched,
                       [](const ItemList& items) { return contentSubhashesOf(items); });
    if (storedContent) rowsRehashed.reset();
    std::vector<std::size_t> renderRehashed;
    render = windowed(storedRender, renderHash, &renderRehashed, renderPatched,
                      [](const ItemList& items) { return renderSubhashesOf(items); });
    // Both stored lists patched where they were: the folds made for them follow the rows
    // re-hashed.
    foldsFollow = contentPatched && renderPatched && folds && folds->rows() == projected.size();
    if (foldsFollow) {
      for (const std::size_t i : *rowsRehashed) folds->touch(i);
      for (const std::size_t i : renderRehashed) folds->touch(i);
    }
  }
  const auto touch = [&](std::size_t i) {
    if (foldsFollow) folds->touch(i);
  };

  // A link's resolution is not in the text, and a heading's text reaches the rows of its section.
  if (links.answeredLinkLines) {
    for (const int64_t line : *links.answeredLinkLines) {
      if (const auto index = itemIndexStartingAt(projected, line)) {
        render[*index] = rowHash(projected, *index, renderHash);
        touch(*index);
      }
    }
  }
  // The section heading is part of an item's content hash as well as of its snapshot, so both
  // arrays take the heading correction, and the row that ends the section too: its words are
  // relative to the last row of the section.
  for (const int64_t line : input.touched.touchedLines) {
    const auto index = itemIndexStartingAt(projected, line);
    if (!index || projected[*index]->type() != markup::ItemType::heading) continue;
    for (std::size_t i = *index + 1; i < projected.size(); ++i) {
      const markup::ItemType type = projected[i]->type();
      const bool endsSection =
          type == markup::ItemType::heading || type == markup::ItemType::horizontalRule;
      render[i] = rowHash(projected, i, renderHash);
      content[i] = rowHash(projected, i, contentHash);
      touch(i);
      if (rowsRehashed) rowsRehashed->push_back(i);
      if (endsSection) break;
    }
  }

  if (!placesKnown && placesKept) {
    const std::vector<RowPlace>* storedPlaces = state_->perNodePlace_.peek(path);
    if (storedPlaces != nullptr && storedPlaces->size() == projected.size() && rowsRehashed) {
      // Taken out, not copied: the places below are stored in their place.
      places = std::move(*state_->perNodePlace_.take(path));
      for (const std::size_t i : *rowsRehashed) places[i] = placeOf(*projected[i]);
    } else if (storedPlaces != nullptr && storedContent &&
               storedPlaces->size() == projected.size() &&
               storedContent->size() == projected.size()) {
      // A row's content subhash holds its place relative to the row before it: a row whose
      // subhash is the stored one at its index, after a row in its stored place, is in its
      // stored place, and only the others are read.
      places = std::move(*state_->perNodePlace_.take(path));
      bool previousMoved = false;
      for (std::size_t i = 0; i < projected.size(); ++i) {
        if (!previousMoved && content[i] == (*storedContent)[i]) continue;
        const RowPlace now = placeOf(*projected[i]);
        previousMoved = !(now == places[i]);
        places[i] = now;
      }
    } else {
      places.reserve(projected.size());
      for (const auto& row : projected) places.push_back(placeOf(*row));
    }
  }

#ifndef NDEBUG
  for (std::size_t i = 0; i < places.size(); ++i)
    assert(places[i] == placeOf(*projected[i]) && "a row's stored place is the one it has");
  assert((places.size() == projected.size()) == placesKept && "places are kept when they fit");
  if (splice != nullptr) {
    assert(content == contentSubhashesOf(projected) && render == renderSubhashesOf(projected) &&
           "a spliced row's subhashes are the ones a fresh hash gives");
  }
#endif

  if (!foldsFollow) {
    folds.emplace();
    folds->rebuild(content, render);
  }
  const NoteFolds folded = folds->fold(content, render);
  assert(folded == foldNoteSubhashes(content, render) &&
         "the folds by runs are the folds of the whole lists");
  state_->perNodeFolds_.insert(std::move(*folds), path);
  Digests digests{.nodesHash = folded.content, .renderStructureFold = folded.render};
  state_->perNodeSubhash_.insert(std::move(content), path);
  state_->perNodeRenderSubhash_.insert(std::move(render), path);
  if (placesKept) state_->perNodePlace_.insert(std::move(places), path);
  state_->lastRenderStructureFold_.insert(digests.renderStructureFold, path);
  const int64_t* previous = state_->lastSyncHashes_.peek(path);
  digests.nodesChanged = previous == nullptr || *previous != digests.nodesHash;
  if (digests.nodesChanged) state_->lastSyncHashes_.insert(digests.nodesHash, path);
  return digests;
}

}  // namespace kestrow::sync
