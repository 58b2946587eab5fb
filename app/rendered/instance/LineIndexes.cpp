#include <algorithm>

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

void NoteRenderInstance::rebuildLineIndexes() {
  // Each line where it is drawn, in rendering order: a heading has no anchor of its own.
  struct Placement {
    int64_t line = 0;
    std::optional<int64_t> anchor;
    std::optional<int64_t> headingLine;
  };
  std::vector<Placement> placements;
  for (const RenderedSectionPtr& section : sections.get()) {
    const std::optional<int64_t> headingLine = section->sectionLineNumber();
    if (headingLine) placements.push_back({.line = *headingLine});
    for (const CategoryGroupPtr& group : section->categoryGroups()) {
      for (const ChunkValue& chunk : group->chunkNodes()) {
        switch (chunk.kind) {
          case ChunkValue::Kind::linkPreview:
          case ChunkValue::Kind::notePreview:
            placements.push_back(
                {.line = chunk.lineNumber, .anchor = chunk.lineNumber, .headingLine = headingLine});
            break;
          default: {
            const size_t first = placements.size();
            for (const ItemNodePtr& item : chunk.items) {
              placements.push_back({.line = item->lineNumber(), .headingLine = headingLine});
            }
            for (size_t i = first; i < placements.size(); ++i) {
              placements[i].anchor = placements[first].line;
            }
            break;
          }
        }
      }
    }
  }

  // The span of lines first, so that each index is allocated once at its final size.
  std::optional<std::pair<int64_t, int64_t>> span;
  std::optional<std::pair<int64_t, int64_t>> chunkSpan;
  std::optional<std::pair<int64_t, int64_t>> headedSpan;
  const auto widen = [](std::optional<std::pair<int64_t, int64_t>>& range, int64_t line) {
    range = range ? std::pair(std::min(range->first, line), std::max(range->second, line))
                  : std::pair(line, line);
  };
  for (const Placement& placement : placements) {
    widen(span, placement.line);
    if (placement.anchor) widen(chunkSpan, placement.line);
    if (placement.anchor && placement.headingLine) widen(headedSpan, placement.line);
  }

  LineIndex order;
  std::set<int64_t> multiple;
  LineIndex anchors;
  LineIndex headings;
  if (span) order.reserveLines(span->first, span->second);
  if (chunkSpan) anchors.reserveLines(chunkSpan->first, chunkSpan->second);
  if (headedSpan) headings.reserveLines(headedSpan->first, headedSpan->second);
  int64_t counter = 0;
  for (const Placement& placement : placements) {
    if (!order.insert(placement.line, counter)) multiple.insert(placement.line);
    ++counter;
    if (!placement.anchor) continue;
    anchors.set(placement.line, *placement.anchor);
    if (placement.headingLine) headings.set(placement.line, *placement.headingLine);
  }
  renderedLineOrderIndex = std::move(order);
  multiplyRenderedLines = std::move(multiple);
  scrollAnchorIndex = std::move(anchors);
  sectionHeadingIndex = std::move(headings);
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
