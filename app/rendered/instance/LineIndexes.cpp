#include <algorithm>
#include <cassert>
#include <iterator>
#include <limits>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/timers/TimerActivity.h"
#include "app/timers/TimerTickInput.h"
#include "app/vault/NotePath.h"
#include "core/document/ItemNode.h"
#include "core/markup/DurationParser.h"
#include "core/markup/TimerInstantParser.h"
#include "platform/base/MainThread.h"

// What a full rebuild derives from the new sections: where each source line is shown, and
// the note's timers brought in step with the saved timer state and the notifications.
namespace kestrow::rendered {

namespace {

using markup::TimerMode;

std::optional<TimerNotificationDescriptor::Duration> durationOf(
    const std::optional<std::vector<markup::Phase>>& phases, bool repeats,
    std::optional<int64_t> cycles) {
  if (!phases) return std::nullopt;
  TimerNotificationDescriptor::Duration duration{.repeats = repeats, .repeatCycles = cycles};
  for (const markup::Phase& phase : *phases) duration.totalSeconds += phase.duration;
  if (!phases->empty()) duration.lastPhaseName = phases->back().name;
  return duration;
}

constexpr int64_t noHeading = std::numeric_limits<int64_t>::min();
constexpr int32_t unanchored = std::numeric_limits<int32_t>::min();

int32_t narrow(int64_t line) {
  assert(line > unanchored && line <= std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(line);
}

// Calls `visit(line, anchor)` for each placement of `section` where it is drawn now, in order;
// `anchor` is `unanchored` for the section's own heading.
template <typename Visit>
void forEachPlacement(const NoteRenderInstance::PlacedSection& section, Visit&& visit) {
  using Anchoring = NoteRenderInstance::LinePlacement::Anchoring;
  const int64_t shift = section.lineShift;
  int64_t anchor = unanchored;
  for (const NoteRenderInstance::LinePlacement& at : section.placements) {
    const int64_t line = at.line() + shift;
    switch (at.anchoring()) {
      case Anchoring::heading:
        anchor = unanchored;
        break;
      case Anchoring::opensChunk:
        anchor = line;
        break;
      case Anchoring::inChunk:
        assert(anchor != unanchored && "a chunk's later lines follow its first");
        break;
    }
    visit(line, anchor);
  }
}

// The line the `at`-th placement of `section` is anchored at where it is drawn now, `unanchored`
// for the section's own heading: the line of the last placement up to it that opens a chunk.
int64_t anchorOf(const NoteRenderInstance::PlacedSection& section, size_t at) {
  using Anchoring = NoteRenderInstance::LinePlacement::Anchoring;
  const std::vector<NoteRenderInstance::LinePlacement>& placements = section.placements;
  while (placements[at].anchoring() == Anchoring::inChunk) {
    assert(at > 0 && "a chunk's later lines follow its first");
    --at;
  }
  if (placements[at].anchoring() == Anchoring::heading) return unanchored;
  return placements[at].line() + section.lineShift;
}

// The indexes' share of the sections in `placed`: each placement's line in rendering order,
// counted from `counter`.
struct IndexedLines {
  LineIndex& order;
  std::set<int64_t>& multiple;

  int64_t add(std::span<const NoteRenderInstance::PlacedSection> placed, int64_t counter) {
    for (const NoteRenderInstance::PlacedSection& section : placed) {
      forEachPlacement(section, [&](int64_t line, int64_t) {
        if (!order.insert(line, counter)) multiple.insert(line);
        ++counter;
      });
    }
    return counter;
  }
};

// The lines [first, last] where `section` is drawn now; none when first > last.
std::pair<int64_t, int64_t> drawnSpan(const NoteRenderInstance::PlacedSection& section) {
  if (section.firstLine > section.lastLine) {
    return {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  }
  return {section.firstLine + section.lineShift, section.lastLine + section.lineShift};
}

// Where `section` draws each of its lines: its heading (no anchor of its own), then its chunks'
// lines, each anchored at its chunk's first.
NoteRenderInstance::PlacedSection placementsOf(const RenderedSectionPtr& shown) {
  const RenderedSection& section = *shown;
  NoteRenderInstance::PlacedSection placed{.section = shown};
  std::vector<NoteRenderInstance::LinePlacement>& placements = placed.placements;
  const std::optional<int64_t> sectionLine = section.sectionLineNumber();
  placed.headingLine = sectionLine.value_or(noHeading);
  size_t count = sectionLine ? 1 : 0;
  for (const CategoryGroupPtr& group : section.categoryGroups()) {
    for (const ChunkValue& chunk : group->chunkNodes()) {
      const bool preview = chunk.kind == ChunkValue::Kind::linkPreview ||
                           chunk.kind == ChunkValue::Kind::notePreview;
      count += preview ? 1 : chunk.items.size();
    }
  }
  placements.reserve(count);
  using Anchoring = NoteRenderInstance::LinePlacement::Anchoring;
  if (sectionLine) placements.emplace_back(narrow(*sectionLine), Anchoring::heading);
  for (const CategoryGroupPtr& group : section.categoryGroups()) {
    for (const ChunkValue& chunk : group->chunkNodes()) {
      switch (chunk.kind) {
        case ChunkValue::Kind::linkPreview:
        case ChunkValue::Kind::notePreview:
          placements.emplace_back(narrow(chunk.lineNumber), Anchoring::opensChunk);
          break;
        default: {
          Anchoring anchoring = Anchoring::opensChunk;
          for (const ItemNodePtr& item : chunk.items) {
            placements.emplace_back(narrow(item->lineNumber()), anchoring);
            anchoring = Anchoring::inChunk;
          }
          break;
        }
      }
    }
  }
  for (const NoteRenderInstance::LinePlacement& at : placements) {
    placed.firstLine = std::min(placed.firstLine, at.line());
    placed.lastLine = std::max(placed.lastLine, at.line());
  }
  return placed;
}

// Moves the lines of `lines` from `from` on by `delta`, keeping the nodes.
void shiftLinesFrom(std::set<int64_t>& lines, int64_t from, int64_t delta) {
  if (delta == 0) return;
  std::vector<std::set<int64_t>::node_type> moved;
  for (auto at = lines.lower_bound(from); at != lines.end();) moved.push_back(lines.extract(at++));
  for (auto& node : moved) {
    node.value() += delta;
    lines.insert(lines.end(), std::move(node));
  }
}

}  // namespace

void NoteRenderInstance::rebuildLineIndexes() { rebuildLineIndexes({}); }

void NoteRenderInstance::rebuildLineIndexes(const std::vector<std::optional<ReusedSection>>& reused,
                                            std::optional<SplicedLineSpan> edit) {
  placementStarts.reset();
  if (edit && placeAcrossSplice(reused, *edit)) return;
  if (placeInPlace(reused)) return;
  // A reused section draws the lines it drew, moved with it (its placements stay as they are
  // and take the move as a shift); the others are read from their chunks.
  const std::vector<RenderedSectionPtr>& shown = sections.get();
  std::vector<PlacedSection> placed(shown.size());
  for (size_t k = 0; k < shown.size(); ++k) {
    PlacedSection* last = lastPlacementsOf(reused, k);
    if (last == nullptr) {
      placed[k] = placementsOf(shown[k]);
      continue;
    }
    const int64_t shift = reused[k]->shift;
    placed[k] = {.section = std::move(last->section),
                 .headingLine = last->headingLine,
                 .lineShift = last->lineShift + shift,
                 .firstLine = last->firstLine,
                 .lastLine = last->lastLine,
                 .placements = std::move(last->placements)};
    if (placed[k].headingLine != noHeading) placed[k].headingLine += shift;
  }
  indexLines(placed);
  sectionPlacements = std::move(placed);
}

NoteRenderInstance::PlacedSection* NoteRenderInstance::lastPlacementsOf(
    const std::vector<std::optional<ReusedSection>>& reused, size_t k) {
  if (k >= reused.size() || !reused[k]) return nullptr;
  const size_t before = reused[k]->shownIndex;
  if (before >= sectionPlacements.size()) return nullptr;
  PlacedSection& last = sectionPlacements[before];
  const std::vector<RenderedSectionPtr>& shown = sections.get();
  if (k >= shown.size()) return nullptr;
  // The same owner is the same object, told without reading the section.
  const std::weak_ptr<const RenderedSection>& placedFor = last.section;
  return !placedFor.owner_before(shown[k]) && !shown[k].owner_before(placedFor) ? &last : nullptr;
}

void NoteRenderInstance::indexLines(const std::vector<PlacedSection>& placed) {
  // The span of lines first, so that each index is allocated once at its final size.
  struct Span {
    int64_t first = std::numeric_limits<int64_t>::max();
    int64_t last = noHeading;
    void widen(int64_t line) {
      first = std::min(first, line);
      last = std::max(last, line);
    }
  };
  Span span;
  for (const PlacedSection& section : placed) {
    const auto [first, last] = drawnSpan(section);
    if (first > last) continue;
    span.widen(first);
    span.widen(last);
  }
  LineIndex order;
  std::set<int64_t> multiple;
  order.reserveLines(span.first, span.last);
  IndexedLines{.order = order, .multiple = multiple}.add(placed, 0);
  renderedLineOrderIndex = std::move(order);
  multiplyRenderedLines = std::move(multiple);
}

const std::vector<uint32_t>& NoteRenderInstance::placementStartsNow() const {
  if (!placementStarts) {
    std::vector<uint32_t> starts;
    starts.reserve(sectionPlacements.size());
    size_t count = 0;
    for (const PlacedSection& section : sectionPlacements) {
      starts.push_back(static_cast<uint32_t>(count));
      count += section.placements.size();
    }
    assert(count <= std::numeric_limits<uint32_t>::max());
    placementStarts = std::move(starts);
  }
  return *placementStarts;
}

NoteRenderInstance::LineAnchoring NoteRenderInstance::anchoringOf(int64_t line) const {
  LineAnchoring found;
  const auto take = [&](const PlacedSection& section, int64_t anchor) {
    if (anchor == unanchored) return;
    found.anchor = anchor;
    if (section.headingLine != noHeading) found.heading = section.headingLine;
  };
  if (multiplyRenderedLines.contains(line)) {
    // Rare: every section that may draw it is read, in the rendering order.
    for (const PlacedSection& section : sectionPlacements) {
      const auto [first, last] = drawnSpan(section);
      if (line < first || line > last) continue;
      forEachPlacement(section, [&](int64_t drawn, int64_t anchor) {
        if (drawn == line) take(section, anchor);
      });
    }
    return found;
  }
  // Drawn once: its place in the rendering order names the section and the placement.
  const std::optional<int64_t> place = renderedLineOrderIndex.find(line);
  if (!place) return found;
  const std::vector<uint32_t>& starts = placementStartsNow();
  // The last section starting at or before the place: sections without placements start where
  // the next one does.
  const auto after = std::upper_bound(starts.begin(), starts.end(), *place);
  assert(after != starts.begin());
  const auto k = static_cast<size_t>(std::distance(starts.begin(), after) - 1);
  const PlacedSection& section = sectionPlacements[k];
  const auto at = static_cast<size_t>(*place - starts[k]);
  assert(at < section.placements.size());
  assert(section.placements[at].line() + section.lineShift == line);
  take(section, anchorOf(section, at));
  return found;
}

std::optional<int64_t> NoteRenderInstance::scrollAnchorLine(int64_t line) const {
  return anchoringOf(line).anchor;
}

std::optional<int64_t> NoteRenderInstance::sectionHeadingLine(int64_t line) const {
  return anchoringOf(line).heading;
}

bool NoteRenderInstance::placeInPlace(const std::vector<std::optional<ReusedSection>>& reused) {
  // Every section reused in its own place or built anew: the placements are updated where they
  // lie, a reused one by its shift alone.
  const std::vector<RenderedSectionPtr>& shown = sections.get();
  const size_t n = shown.size();
  if (reused.size() != n || sectionPlacements.size() != n) return false;
  std::vector<char> keptAt(n, 0);
  for (size_t k = 0; k < n; ++k) {
    if (lastPlacementsOf(reused, k) == nullptr) continue;
    if (reused[k]->shownIndex != k) return false;
    keptAt[k] = 1;
  }
  const auto shiftOf = [&](size_t k) { return keptAt[k] ? reused[k]->shift : 0; };
  // Sections [0, above) are kept unmoved, [below, n) kept and moved by one count; the ones
  // between are built anew or moved otherwise.
  size_t above = 0;
  while (above < n && keptAt[above] && reused[above]->shift == 0) ++above;
  const int64_t lineDelta = n > above && keptAt[n - 1] ? reused[n - 1]->shift : 0;
  size_t below = n;
  while (below > above && keptAt[below - 1] && reused[below - 1]->shift == lineDelta) --below;
  std::vector<PlacedSection> fresh;
  for (size_t k = above; k < below; ++k) {
    if (!keptAt[k]) fresh.push_back(placementsOf(shown[k]));
  }
  // The indexes are patched from the changed sections on when the parts do not interleave: the
  // kept lines above end before the changed ones start, old and new, which end before the kept
  // ones below start, before and after their move. Lines fit 32 bits: no sum here overflows.
  int64_t lastAbove = std::numeric_limits<int64_t>::min();
  int64_t placementsAbove = 0;
  for (size_t k = 0; k < above; ++k) {
    lastAbove = std::max(lastAbove, drawnSpan(sectionPlacements[k]).second);
    placementsAbove += std::ssize(sectionPlacements[k].placements);
  }
  int64_t firstBelow = std::numeric_limits<int32_t>::max();
  for (size_t k = below; k < n; ++k) {
    firstBelow = std::min(firstBelow, drawnSpan(sectionPlacements[k]).first);
  }
  int64_t firstChanged = firstBelow + std::min<int64_t>(lineDelta, 0);
  int64_t placementsBefore = 0;
  int64_t placementsAfter = 0;
  bool patchable = lastAbove < firstBelow && lastAbove < firstBelow + lineDelta;
  const auto fits = [&](std::pair<int64_t, int64_t> span, int64_t end) {
    const auto [first, last] = span;
    firstChanged = std::min(firstChanged, first);
    return first > last || (first > lastAbove && last < end);
  };
  for (size_t k = above, f = 0; k < below && patchable; ++k) {
    const PlacedSection& last = sectionPlacements[k];
    auto now = drawnSpan(keptAt[k] ? last : fresh[f]);
    if (keptAt[k] && now.first <= now.second) {
      now.first += shiftOf(k);
      now.second += shiftOf(k);
    }
    patchable = fits(drawnSpan(last), firstBelow) && fits(now, firstBelow + lineDelta);
    placementsBefore += std::ssize(last.placements);
    placementsAfter += std::ssize(keptAt[k] ? last.placements : fresh[f].placements);
    if (!keptAt[k]) ++f;
  }
  // The placements as they are now.
  for (size_t k = 0, f = 0; k < n; ++k) {
    PlacedSection& section = sectionPlacements[k];
    if (k >= above && k < below && !keptAt[k]) {
      section = std::move(fresh[f++]);
      continue;
    }
    const int64_t shift = shiftOf(k);
    if (shift == 0) continue;
    section.lineShift += shift;
    if (section.headingLine != noHeading) section.headingLine += shift;
  }
  if (!patchable) {
    indexLines(sectionPlacements);
    return true;
  }
  const int64_t clearFrom = above > 0 ? lastAbove + 1 : firstChanged;
  // Every line from `clearFrom` on was drawn by a changed section or a moved one.
  renderedLineOrderIndex.spliceLines(clearFrom, firstBelow, lineDelta,
                                     placementsAfter - placementsBefore);
  std::set<int64_t>& multiple = multiplyRenderedLines;
  multiple.erase(multiple.lower_bound(clearFrom), multiple.lower_bound(firstBelow));
  shiftLinesFrom(multiple, firstBelow, lineDelta);
  IndexedLines{.order = renderedLineOrderIndex, .multiple = multiple}.add(
      std::span(sectionPlacements).subspan(above, below - above), placementsAbove);
  checkPatchedLineIndexes();
  return true;
}

void NoteRenderInstance::checkPatchedLineIndexes() {
#ifndef NDEBUG
  const LineIndex order = renderedLineOrderIndex;
  const std::set<int64_t> multipleNow = multiplyRenderedLines;
  indexLines(sectionPlacements);
  assert(order == renderedLineOrderIndex && multipleNow == multiplyRenderedLines &&
         "the patched indexes are those made afresh from every placement");
  // Each line's anchor and heading as indexes of them made from every placement hold them:
  // each anchored placement sets its line's anchor and, under a heading, its line's heading.
  LineIndex anchors;
  LineIndex headings;
  for (const PlacedSection& section : sectionPlacements) {
    forEachPlacement(section, [&](int64_t line, int64_t anchor) {
      if (anchor == unanchored) return;
      anchors.set(line, anchor);
      if (section.headingLine != noHeading) headings.set(line, section.headingLine);
    });
  }
  for (const LineIndex::Entry& drawn : renderedLineOrderIndex.entries()) {
    const int64_t line = drawn.first;
    const LineAnchoring looked = anchoringOf(line);
    assert(looked.anchor == anchors.find(line) && looked.heading == headings.find(line) &&
           "a line looks up in the placements as in indexes made from every placement");
  }
#endif
}

bool NoteRenderInstance::placeAcrossSplice(const std::vector<std::optional<ReusedSection>>& reused,
                                           const SplicedLineSpan& edit) {
  const std::vector<RenderedSectionPtr>& shown = sections.get();
  const size_t n = shown.size();
  if (reused.size() != n || sectionPlacements.size() != n) return false;
  // Nothing moves below an edit that reaches the last line. Lines fit 32 bits.
  const bool toTheEnd = edit.oldEnd == std::numeric_limits<int64_t>::max();
  const int64_t lineDelta = toTheEnd ? 0 : edit.delta;
  const int64_t movedFrom = toTheEnd ? std::numeric_limits<int32_t>::max() : edit.oldEnd;
  const std::set<int64_t>& multiple = multiplyRenderedLines;
  const auto drawnOnce = [&](const PlacedSection& section) {
    if (multiple.empty()) return true;
    bool once = true;
    forEachPlacement(section,
                     [&](int64_t line, int64_t) { once = once && !multiple.contains(line); });
    return once;
  };
  // Each section's first place in the rendering order, before and now; the kept ones' and the
  // new ones' placements.
  std::vector<char> keptAt(n, 0);
  std::vector<int64_t> startBefore(n + 1, 0);
  std::vector<int64_t> startNow(n + 1, 0);
  std::vector<PlacedSection> fresh;
  for (size_t k = 0; k < n; ++k) {
    const PlacedSection& last = sectionPlacements[k];
    const auto count = std::ssize(last.placements);
    startBefore[k + 1] = startBefore[k] + count;
    if (lastPlacementsOf(reused, k) == nullptr) {
      // The lines a section built anew drew are taken out of the indexes, which holds only
      // where no other section draws them.
      if (!drawnOnce(last)) return false;
      fresh.push_back(placementsOf(shown[k]));
      startNow[k + 1] = startNow[k] + std::ssize(fresh.back().placements);
      continue;
    }
    if (reused[k]->shownIndex != k) return false;
    const int64_t shift = reused[k]->shift;
    const auto [first, lastLine] = drawnSpan(last);
    const bool above = lastLine < edit.from && shift == 0;
    const bool below = first >= movedFrom && shift == lineDelta;
    if (first <= lastLine && !above && !below) return false;
    keptAt[k] = 1;
    startNow[k + 1] = startNow[k] + count;
  }
  // A kept section's places move by none above the edit and by the change in the count of
  // placements below it, as the splice moves them: sections of the rendering order against
  // their lines' (one drawn after a changed one above the edit, or before it below) are left
  // to a walk of them all.
  const int64_t placesDelta = startNow[n] - startBefore[n];
  for (size_t k = 0; k < n; ++k) {
    if (!keptAt[k]) continue;
    const auto [first, lastLine] = drawnSpan(sectionPlacements[k]);
    if (first > lastLine) continue;
    const int64_t spliced = lastLine < edit.from ? 0 : placesDelta;
    if (startNow[k] - startBefore[k] != spliced) return false;
  }

  // From here on the placements are those of now.
  for (size_t k = 0; k < n; ++k) {
    if (keptAt[k]) continue;
    forEachPlacement(sectionPlacements[k],
                     [&](int64_t line, int64_t) { renderedLineOrderIndex.erase(line); });
  }
  renderedLineOrderIndex.spliceLines(edit.from, movedFrom, lineDelta, placesDelta);
  std::set<int64_t>& lines = multiplyRenderedLines;
  shiftLinesFrom(lines, movedFrom, lineDelta);
  for (size_t k = 0, f = 0; k < n; ++k) {
    PlacedSection& section = sectionPlacements[k];
    if (!keptAt[k]) {
      section = std::move(fresh[f++]);
      continue;
    }
    const int64_t shift = reused[k]->shift;
    section.lineShift += shift;
    if (section.headingLine != noHeading) section.headingLine += shift;
  }
  bool drawnTwice = false;
  for (size_t k = 0; k < n && !drawnTwice; ++k) {
    if (keptAt[k]) continue;
    const PlacedSection& section = sectionPlacements[k];
    int64_t place = startNow[k];
    forEachPlacement(section, [&](int64_t line, int64_t) {
      drawnTwice = drawnTwice || !renderedLineOrderIndex.insert(line, place);
      ++place;
    });
  }
  // A line a new section draws that another draws too: which one's place counts is that of
  // the first in the rendering order, told by a walk of them all.
  if (drawnTwice) {
    indexLines(sectionPlacements);
    return true;
  }
  ++lineIndexSplices;
  checkPatchedLineIndexes();
  return true;
}

void NoteRenderInstance::synchroniseTimers(std::optional<SplicedLineSpan> moved) {
  kf::assertMain();
  const std::shared_ptr<editor::NoteSessionState> state = sessionState.lock();
  if (!vaultPath.get() || !state) return;
  const kf::Text& path = *vaultPath.get();
  const std::string pathUtf8 = kf::toUtf8(path);

  // Only the note's started timers can be let go, and only a dismissal of this note's timers can
  // go: timers reading as they did when last sent, with that state and dismissal as the last
  // synchronisation left them, leave everything as it is.
  const bool holdsState = timers::holdsTimerStateOf(*state, pathUtf8);
  const auto dismissalNow = [&]() -> std::optional<std::string> {
    const auto& dismissals = state->fullPaneTimerDismissalSignatures.get();
    const auto found = dismissals.find(pathUtf8);
    return found == dismissals.end() ? std::nullopt : std::optional(found->second);
  };
  const auto heldNow = [&]() -> std::shared_ptr<const timers::HeldTimerState> {
    if (!timers::holdsTimerStateOf(*state, pathUtf8)) return nullptr;
    return std::make_shared<const timers::HeldTimerState>(
        timers::heldTimerStateOf(*state, pathUtf8));
  };
  const int64_t reading = timerReadingGeneration();
  if (lastTimerSync && lastTimerSync->reading == reading &&
      lastTimerSync->sink == timerNotifications && lastTimerSync->path == path &&
      lastTimerSync->modes == inlineTimerModes(inlineTimerDescriptors()) &&
      lastTimerSync->dismissal == dismissalNow() &&
      lastTimerSync->directives == findDirectives.get() &&
      (lastTimerSync->held == nullptr
           ? !holdsState
           : holdsState && *lastTimerSync->held == timers::heldTimerStateOf(*state, pathUtf8))) {
    ++timerSyncsSkipped;
    return;
  }
  // Timers a splice only moved, with no saved state or dismissal to let go, send the same
  // notifications at their new lines: the order of the lines, and so of the notifications, is
  // kept.
  if (moved && lastTimerSync && timerNotifications != nullptr &&
      lastTimerSync->sink == timerNotifications && lastTimerSync->path == path && !holdsState &&
      lastTimerSync->held == nullptr && !lastTimerSync->dismissal && !dismissalNow() &&
      lastTimerSync->directives == findDirectives.get() && timersOnlyMovedSinceSync(*moved)) {
    TimerSync& sync = *lastTimerSync;
    for (TimerNotificationDescriptor& sent : sync.sent) {
      sent.lineNumber = *moved->movedLine(sent.lineNumber);
    }
    timerNotifications->updateNote(path, vault::splitRelativePath(path).name, sync.sent);
    sync.reading = reading;
    sync.modes = inlineTimerModes(inlineTimerDescriptors());
    keepTimerLines(sync);
    ++timerSyncsMoved;
    return;
  }
  const std::vector<ItemNodePtr> timers = timerNodes();
  const std::vector<TableInlineTimerDescriptor> inlines = inlineTimerDescriptors();
  if (holdsState) {
    std::set<editor::NoteSessionState::TimerKey> keys;
    for (const ItemNodePtr& timer : timers) {
      keys.insert({pathUtf8, timer->lineNumber(), kf::toUtf8(timer->contentRawText())});
    }
    for (const auto& descriptor : inlines) {
      keys.insert({pathUtf8, descriptor.lineNumber, kf::toUtf8(descriptor.content)});
    }
    state->pruneTimers(pathUtf8, keys);
  }

  // A dismissal made for other timers no longer holds.
  const auto& dismissals = state->fullPaneTimerDismissalSignatures.get();
  if (const auto found = dismissals.find(pathUtf8);
      found != dismissals.end() && found->second != timers::TimerActivity::signature(timers)) {
    state->fullPaneTimerDismissalSignatures.modify([&](auto& map) { map.erase(pathUtf8); });
    state->scheduleWrite();
  }

  lastTimerSync.reset();
  if (timerNotifications == nullptr) return;
  // At most one a timer, room made once: the last synchronisation keeps the list, a long note's
  // hundreds of them, which is cut to its length below (a list grown one by one holds up to twice
  // the room it uses).
  std::vector<TimerNotificationDescriptor> descriptors;
  descriptors.reserve(timers.size() + inlines.size());
  const auto add = [&](TimerNotificationDescriptor descriptor) {
    descriptors.push_back(std::move(descriptor));
  };
  // Timed and named as their rows show them; keyed, as their rows are, by their raw text.
  for (const ItemNodePtr& timer : shownTimerNodes()) {
    const auto hint = [](const std::optional<kf::Text>& text) {
      return text ? std::optional<kf::TextView>(*text) : std::nullopt;
    };
    const TimerMode mode = markup::TimerModeVocabulary::itemTimerMode(
        timer->type(), hint(timer->ownLanguageHint()), hint(timer->parentBlockLanguageHint()));
    TimerNotificationDescriptor descriptor{.lineNumber = timer->lineNumber(),
                                           .content = timer->contentRawText()};
    if (mode == TimerMode::once || mode == TimerMode::repeating) {
      std::optional<int64_t> cycles;
      if (const auto count = markup::TimerModeVocabulary::itemRepeatCount(
              timer->type(), hint(timer->ownLanguageHint()),
              hint(timer->parentBlockLanguageHint()))) {
        cycles = *count;
      }
      descriptor.duration = durationOf(timer->parsedPhases(), mode == TimerMode::repeating, cycles);
      if (descriptor.duration) add(std::move(descriptor));
    } else if (mode == TimerMode::alarm && timer->parsedInstant()) {
      descriptor.alarm = TimerNotificationDescriptor::Alarm{*timer->parsedInstant()};
      add(std::move(descriptor));
    }
  }
  const auto fromInlines = static_cast<std::ptrdiff_t>(descriptors.size());
  const auto& modes = inlineTimerModes(inlines);
  for (const auto& inlineTimer : inlines) {
    const auto found = modes.find(inlineTimer);
    const InlineTimerMode mode = found == modes.end() ? InlineTimerMode{} : found->second;
    TimerNotificationDescriptor descriptor{.lineNumber = inlineTimer.lineNumber,
                                           .content = inlineTimer.content};
    if (mode.mode == TimerMode::once || mode.mode == TimerMode::repeating) {
      descriptor.duration = durationOf(markup::DurationParser::parse(inlineTimer.content),
                                       mode.mode == TimerMode::repeating, mode.repeatCycles);
      if (descriptor.duration) add(std::move(descriptor));
    } else if (mode.mode == TimerMode::alarm) {
      if (auto instant = markup::TimerInstantParser::parse(inlineTimer.content)) {
        descriptor.alarm = TimerNotificationDescriptor::Alarm{std::move(*instant)};
        add(std::move(descriptor));
      }
    }
  }
  // In the order of the line, then the content; of those with the same line and content, the
  // last one made. The timer items' and the inline timers' come each mostly in order already:
  // each run is sorted only when it is not, and the two are merged.
  const auto keyOf = [](const TimerNotificationDescriptor& descriptor) {
    return std::tie(descriptor.lineNumber, descriptor.content);
  };
  const auto before = [&](const auto& a, const auto& b) { return keyOf(a) < keyOf(b); };
  const auto middle = descriptors.begin() + fromInlines;
  if (!std::is_sorted(descriptors.begin(), middle, before)) {
    std::stable_sort(descriptors.begin(), middle, before);
  }
  if (!std::is_sorted(middle, descriptors.end(), before)) {
    std::stable_sort(middle, descriptors.end(), before);
  }
  if (middle != descriptors.begin() && middle != descriptors.end() &&
      before(*middle, *std::prev(middle))) {
    std::inplace_merge(descriptors.begin(), middle, descriptors.end(), before);
  }
  auto kept = descriptors.begin();
  for (auto at = descriptors.begin(); at != descriptors.end(); ++at) {
    if (std::next(at) != descriptors.end() && keyOf(*std::next(at)) == keyOf(*at)) continue;
    if (kept != at) *kept = std::move(*at);
    ++kept;
  }
  descriptors.erase(kept, descriptors.end());
  descriptors.shrink_to_fit();
  timerNotifications->updateNote(path, vault::splitRelativePath(path).name, descriptors);
  lastTimerSync = TimerSync{.reading = reading,
                            .sink = timerNotifications,
                            .path = path,
                            .modes = modes,
                            .held = heldNow(),
                            .dismissal = dismissalNow(),
                            .directives = findDirectives.get(),
                            .sent = std::move(descriptors)};
  keepTimerLines(*lastTimerSync);
}

}  // namespace kestrow::rendered
