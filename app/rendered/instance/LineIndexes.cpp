#include <algorithm>
#include <cassert>
#include <limits>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/timers/TimerActivity.h"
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

}  // namespace

void NoteRenderInstance::rebuildLineIndexes() { rebuildLineIndexes({}); }

void NoteRenderInstance::rebuildLineIndexes(
    const std::vector<std::optional<ReusedSection>>& reused) {
  // Each line where it is drawn, in rendering order: a heading has no anchor of its own. A
  // reused section draws the lines it drew, moved with it; the others are read from their
  // chunks.
  constexpr int64_t none = std::numeric_limits<int64_t>::min();
  constexpr int32_t unanchored = std::numeric_limits<int32_t>::min();
  const auto narrow = [](int64_t line) {
    assert(line > unanchored && line <= std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(line);
  };
  const std::vector<RenderedSectionPtr>& shown = sections.get();
  std::vector<PlacedSection> placed(shown.size());
  const auto lastPlacementsOf = [&](size_t k) -> PlacedSection* {
    if (k >= reused.size() || !reused[k]) return nullptr;
    const size_t before = reused[k]->shownIndex;
    if (before >= sectionPlacements.size()) return nullptr;
    PlacedSection& last = sectionPlacements[before];
    return last.serial == shown[k]->serial() ? &last : nullptr;
  };
  for (size_t k = 0; k < shown.size(); ++k) {
    const RenderedSection& section = *shown[k];
    placed[k].serial = section.serial();
    std::vector<LinePlacement>& placements = placed[k].placements;
    if (PlacedSection* last = lastPlacementsOf(k)) {
      placements = std::move(last->placements);
      const int64_t shift = reused[k]->shift;
      placed[k].headingLine = last->headingLine;
      if (shift == 0) continue;
      if (placed[k].headingLine != none) placed[k].headingLine += shift;
      for (LinePlacement& moved : placements) {
        moved.line = narrow(moved.line + shift);
        if (moved.anchor != unanchored) moved.anchor = narrow(moved.anchor + shift);
      }
      continue;
    }
    const std::optional<int64_t> sectionLine = section.sectionLineNumber();
    placed[k].headingLine = sectionLine.value_or(none);
    size_t count = sectionLine ? 1 : 0;
    for (const CategoryGroupPtr& group : section.categoryGroups()) {
      for (const ChunkValue& chunk : group->chunkNodes()) {
        const bool preview = chunk.kind == ChunkValue::Kind::linkPreview ||
                             chunk.kind == ChunkValue::Kind::notePreview;
        count += preview ? 1 : chunk.items.size();
      }
    }
    placements.reserve(count);
    if (sectionLine) placements.push_back({.line = narrow(*sectionLine), .anchor = unanchored});
    for (const CategoryGroupPtr& group : section.categoryGroups()) {
      for (const ChunkValue& chunk : group->chunkNodes()) {
        switch (chunk.kind) {
          case ChunkValue::Kind::linkPreview:
          case ChunkValue::Kind::notePreview:
            placements.push_back(
                {.line = narrow(chunk.lineNumber), .anchor = narrow(chunk.lineNumber)});
            break;
          default: {
            // Every line of a chunk is anchored at its first.
            int32_t anchor = unanchored;
            for (const ItemNodePtr& item : chunk.items) {
              const int64_t line = item->lineNumber();
              if (anchor == unanchored) anchor = narrow(line);
              placements.push_back({.line = narrow(line), .anchor = anchor});
            }
            break;
          }
        }
      }
    }
  }

  // The span of lines first, so that each index is allocated once at its final size.
  struct Span {
    int64_t first = std::numeric_limits<int64_t>::max();
    int64_t last = none;
    void widen(int64_t line) {
      first = std::min(first, line);
      last = std::max(last, line);
    }
  };
  Span span;
  Span chunkSpan;
  Span headedSpan;
  for (const PlacedSection& section : placed) {
    for (const LinePlacement& at : section.placements) {
      span.widen(at.line);
      if (at.anchor == unanchored) continue;
      chunkSpan.widen(at.line);
      if (section.headingLine != none) headedSpan.widen(at.line);
    }
  }
  LineIndex order;
  std::set<int64_t> multiple;
  LineIndex anchors;
  LineIndex headings;
  order.reserveLines(span.first, span.last);
  anchors.reserveLines(chunkSpan.first, chunkSpan.last);
  headings.reserveLines(headedSpan.first, headedSpan.last);
  int64_t counter = 0;
  for (const PlacedSection& section : placed) {
    for (const LinePlacement& at : section.placements) {
      if (!order.insert(at.line, counter)) multiple.insert(at.line);
      ++counter;
      if (at.anchor == unanchored) continue;
      anchors.set(at.line, at.anchor);
      if (section.headingLine != none) headings.set(at.line, section.headingLine);
    }
  }
  renderedLineOrderIndex = std::move(order);
  multiplyRenderedLines = std::move(multiple);
  scrollAnchorIndex = std::move(anchors);
  sectionHeadingIndex = std::move(headings);
  sectionPlacements = std::move(placed);
}

void NoteRenderInstance::synchroniseTimers() {
  kf::assertMain();
  const std::shared_ptr<editor::NoteSessionState> state = sessionState.lock();
  if (!vaultPath.get() || !state) return;
  const kf::Text& path = *vaultPath.get();
  const std::string pathUtf8 = kf::toUtf8(path);

  const std::vector<ItemNodePtr> timers = timerNodes();
  const std::vector<TableInlineTimerDescriptor> inlines = inlineTimerDescriptors();

  std::set<editor::NoteSessionState::TimerKey> keys;
  for (const ItemNodePtr& timer : timers) {
    keys.insert({pathUtf8, timer->lineNumber(), kf::toUtf8(timer->contentRawText())});
  }
  for (const auto& descriptor : inlines) {
    keys.insert({pathUtf8, descriptor.lineNumber, kf::toUtf8(descriptor.content)});
  }
  state->pruneTimers(pathUtf8, keys);

  // A dismissal made for other timers no longer holds.
  const std::string signature = timers::TimerActivity::signature(timers);
  const auto& dismissals = state->fullPaneTimerDismissalSignatures.get();
  if (const auto found = dismissals.find(pathUtf8);
      found != dismissals.end() && found->second != signature) {
    state->fullPaneTimerDismissalSignatures.modify([&](auto& map) { map.erase(pathUtf8); });
    state->scheduleWrite();
  }

  if (timerNotifications == nullptr) return;
  std::map<std::pair<int64_t, kf::Text>, TimerNotificationDescriptor> byKey;
  const auto add = [&](TimerNotificationDescriptor descriptor) {
    auto key = std::make_pair(descriptor.lineNumber, descriptor.content);
    byKey.insert_or_assign(std::move(key), std::move(descriptor));
  };
  for (const ItemNodePtr& timer : timers) {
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
  std::vector<TimerNotificationDescriptor> descriptors;
  descriptors.reserve(byKey.size());
  // The map's order is the line, then the content.
  for (auto& [key, descriptor] : byKey) descriptors.push_back(std::move(descriptor));
  timerNotifications->updateNote(path, vault::splitRelativePath(path).name, descriptors);
}

}  // namespace kestrow::rendered
