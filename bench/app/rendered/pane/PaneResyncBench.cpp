// The rendered pane's share of a resync in a generated 50,000-line note: after a Return in the
// middle of the note (or a new line typed there), the unit plan made again from the rebuilt
// sections and applied to a list view that only counts what it is asked. The edit, the sync and
// the rebuild of the sections run with the timing paused: they are the keystroke bench's.
#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/CellBodies.h"
#include "app/rendered/pane/CollectionPort.h"
#include "app/rendered/pane/RenderedListLayout.h"
#include "app/rendered/pane/RenderedPaneCoordinator.h"
#include "app/sync/SyncEngine.h"
#include "bench/support/AllocatorStatistics.h"
#include "bench/support/GeneratedNotes.h"
#include "bench/support/ReturnAndJoin.h"
#include "core/document/EditEvent.h"
#include "platform/base/Text.h"

namespace {

using namespace kestrow;
using rendered::NoteRenderInstance;

// A list view that takes every update and reloads nothing.
class CountingCollection final : public rendered::CollectionPort {
 public:
  int64_t reloadedItems = 0;
  int64_t fullReloads = 0;
  [[nodiscard]] std::vector<int64_t> visibleItems() const override { return {}; }
  void reloadItems(const std::vector<int64_t>& items) override {
    reloadedItems += static_cast<int64_t>(items.size());
  }
  void performBatchUpdate(rendered::ItemRange deletes, rendered::ItemRange inserts,
                          rendered::BatchAnimation, std::function<void()> completion) override {
    reloadedItems += inserts.end - inserts.start + deletes.end - deletes.start;
    if (completion) completion();
  }
  void reloadData() override { ++fullReloads; }
  void layoutIfNeeded() override {}
  void forgetSelfSizedHeight(int64_t) override {}
  void resetSelfSizedHeights() override {}
  [[nodiscard]] std::optional<double> visibleTop() override { return std::nullopt; }
  [[nodiscard]] std::vector<double> itemTops() const override { return {}; }
  [[nodiscard]] std::vector<double> itemHeights() const override { return {}; }
  [[nodiscard]] std::optional<double> itemFrameTop(int64_t) const override { return std::nullopt; }
  void scrollTo(double) override {}
};

// A Return at the end of line `at` of `lines` (`split`), or the undoing of one, made in `lines`:
// the edit event that tells of it, but for its sequence number. `original` is the line's text.
document::EditEvent returnOrItsUndoing(std::vector<kf::Text>& lines, size_t at,
                                       const kf::Text& original, bool split) {
  const auto line = static_cast<int64_t>(at);
  // The note's length without the blank line the Return makes.
  const auto lineCount = static_cast<int64_t>(lines.size()) - (split ? 0 : 1);
  if (split) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, kf::Text());
  } else {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  }
  return bench::returnOrJoinAfter(line, original, !split, lineCount, 0);
}

// The first paragraph line from the middle of the note on.
size_t middleParagraph(const std::vector<kf::Text>& lines) {
  for (size_t i = lines.size() / 2; i < lines.size(); ++i) {
    const kf::Text& line = lines[i];
    if (line.size() > 8 && std::iswalpha(static_cast<wint_t>(line.front())) != 0) return i;
  }
  return lines.size() / 2;
}

// The first row of a priced table from the middle of the note on.
size_t middleTableRow(const std::vector<kf::Text>& lines) {
  for (size_t i = lines.size() / 2; i < lines.size(); ++i) {
    if (lines[i].ends_with(u" | {=Qty * Price}")) return i;
  }
  return lines.size() / 2;
}

NoteRenderInstance::RebuildInput inputOf(const sync::SyncResult& result) {
  const bool splicedOnly = result.splicedLines && result.touched.lineStructureChanged &&
                           !result.touched.fellBackToFullRebuild &&
                           result.touched.touchedLines.empty();
  const bool known =
      result.nodesChanged && result.resolutionChangedLines && !result.noteLinksMayHaveChanged;
  NoteRenderInstance::RebuildInput input{
      .nodes = result.nodes,
      .document = result.document,
      .footnotePairs = result.footnotePairs,
      .itemsHash = result.nodesHash,
      .renderStructureFold = result.renderStructureFold,
      .touched = result.touched,
      .changedBesideTouched = known && (!result.splicedLines || splicedOnly)
                                  ? &*result.resolutionChangedLines
                                  : nullptr};
  if (known && splicedOnly) input.splice = *result.splicedLines;
  return input;
}

// "edit": 0 Return at the end of a paragraph (a blank line: the sections below only move), 1 a
// new task (one slice grows, the rest move), every other iteration taking it back; 2
// none (an update that finds nothing changed); 3 a letter typed at the end of a table row (its
// section built again alone), every other iteration taking it back. "kept": the share of
// updates that kept the plan's other units.
void BM_PaneResync(benchmark::State& state) {
  const bool typed = state.range(0) == 1;
  const bool edits = state.range(0) != 2;
  const bool letter = state.range(0) == 3;
  const kf::Text path = u"bench";
  std::vector<kf::Text> lines =
      bench::splitText(bench::readGeneratedNote(KESTROW_PANE_BENCH_NOTES, 50'000));
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  uint64_t sequence = 1;
  auto synced = engine.syncSynchronous(path, bench::joined(lines), {}, {}, sequence);
  auto instance = std::make_shared<NoteRenderInstance>();
  instance->rebuild(inputOf(synced));
  rendered::RenderedPaneCoordinator coordinator(instance);
  CountingCollection view;

  const size_t at = letter ? middleTableRow(lines) : middleParagraph(lines);
  const kf::Text original = lines[at];
  bool split = false;
  // The edit or its undoing, synced and rebuilt as the editor does on a resync.
  auto edit = [&] {
    split = !split;
    document::EditEvent event{.fromLine = static_cast<int64_t>(at),
                              .toLine = static_cast<int64_t>(at)};
    if (letter) {
      lines[at] = split ? original + u"x" : original;
      event.newLines = {lines[at]};
    } else if (split) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                   typed ? kf::Text(u"+ a task typed on the new line") : kf::Text());
      event.newLines = {original, lines[at + 1]};
    } else {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1);
      event.toLine = event.fromLine + 1;
      event.newLines = {original};
    }
    event.totalLinesAfter = static_cast<int64_t>(lines.size());
    event.sequence = static_cast<int64_t>(++sequence);
    engine.noteEdit(path, event);
    // The tree records an edit as applied under the next number.
    synced = engine.syncSynchronous(path, bench::joined(lines), {}, {}, sequence + 1);
    instance->rebuild(inputOf(synced));
  };
  std::vector<kf::Text> sectionIDs;
  // The pane's update: a changed list of sections is told as the pane's update tells it.
  auto update = [&] {
    std::vector<kf::Text> ids;
    ids.reserve(instance->sections.get().size());
    for (const auto& section : instance->sections.get()) ids.push_back(section->id());
    const bool sectionsChanged = ids != sectionIDs;
    sectionIDs = std::move(ids);
    if (sectionsChanged) coordinator.refreshCollapseMapping();
    coordinator.rebuildSlicePlan();
    coordinator.applySlicePlan(view, {.sectionsChanged = sectionsChanged});
  };
  // The first resync builds the sections a windowed open left for later.
  for (int i = 0; i < 2; ++i) {
    edit();
    update();
  }
  view.reloadedItems = 0;
  view.fullReloads = 0;
  const int64_t keptBefore = coordinator.keptPlans();
  for (auto _ : state) {
    if (edits) {
      state.PauseTiming();
      edit();
      state.ResumeTiming();
    }
    update();
  }
  state.counters["units"] = static_cast<double>(coordinator.unitCount());
  state.counters["reloaded"] = benchmark::Counter(static_cast<double>(view.reloadedItems),
                                                  benchmark::Counter::kAvgIterations);
  state.counters["full"] = static_cast<double>(view.fullReloads);
  state.counters["kept"] =
      benchmark::Counter(static_cast<double>(coordinator.keptPlans() - keptBefore),
                         benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PaneResync)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("edit")
    ->Unit(benchmark::kMicrosecond);

// A rebuild of the pane's layout over the 50,000-line note's units, each height from the
// pane's estimator: "planned" 0 with nothing changed since the last rebuild (a glide's or a
// jump's rebuilds), 1 right after the unit list was planned again (every unit estimated), 2
// right after a Return in the middle of the note and its undoing, taken in turns, were synced,
// spliced into the sections and planned (the first rebuild after a Return).
void BM_PaneLayoutRebuild(benchmark::State& state) {
  const int64_t planned = state.range(0);
  std::vector<kf::Text> lines =
      bench::splitText(bench::readGeneratedNote(KESTROW_PANE_BENCH_NOTES, 50'000));
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  auto synced = engine.syncSynchronous(u"bench", bench::joined(lines), {}, {}, 1);
  auto instance = std::make_shared<NoteRenderInstance>();
  instance->rebuild(inputOf(synced));
  const size_t at = middleParagraph(lines);
  const kf::Text original = lines[at];
  int64_t sequence = 1;
  // A Return at the end of the paragraph, or its undoing, synced and spliced.
  const auto edit = [&] {
    ++sequence;
    document::EditEvent event = returnOrItsUndoing(lines, at, original, sequence % 2 == 0);
    event.sequence = sequence;
    engine.noteEdit(u"bench", event);
    // The tree records an edit as applied under the next number.
    synced = engine.syncSynchronous(u"bench", bench::joined(lines), {}, {},
                                    static_cast<uint64_t>(sequence) + 1);
    instance->rebuild(inputOf(synced));
  };
  // The first resync builds the sections a windowed open left for later.
  edit();
  edit();
  rendered::RenderedPaneCoordinator coordinator(instance);
  rendered::RenderedListLayout layout;
  rendered::UnitEstimator estimator(coordinator, layout, nullptr);
  rendered::EnvironmentBag bag;
  bag.horizontalContentPadding = 20;
  coordinator.envBag = bag;
  coordinator.unitEstimates = {
      .estimatedTop = [&](int64_t index) { return estimator.estimatedTop(index); },
      .estimatedHeight = [&](int64_t index) { return estimator.estimatedHeightForItem(index); },
  };
  coordinator.attachLayout(&layout);
  layout.viewportWidthProvider = [] { return 900.0; };
  coordinator.refreshCollapseMapping();
  coordinator.rebuildSlicePlan();
  layout.rebuildLayout();
  const int64_t madeBefore = estimator.unitEstimatesMade();
  const int64_t keptBefore = coordinator.keptPlans();
  for (auto _ : state) {
    if (planned != 0) {
      state.PauseTiming();
      if (planned == 2) edit();
      coordinator.rebuildSlicePlan();
      state.ResumeTiming();
    }
    layout.needsRebuild = true;
    layout.rebuildLayout();
    benchmark::DoNotOptimize(layout.totalContentHeight());
  }
  state.counters["units"] = static_cast<double>(coordinator.unitCount());
  state.counters["estimated"] =
      benchmark::Counter(static_cast<double>(estimator.unitEstimatesMade() - madeBefore),
                         benchmark::Counter::kAvgIterations);
  state.counters["keptPlans"] =
      benchmark::Counter(static_cast<double>(coordinator.keptPlans() - keptBefore),
                         benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PaneLayoutRebuild)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("planned")
    ->Unit(benchmark::kMicrosecond);

// The bytes the program has allocated and not freed, this thread's cache handed back first.
double allocatedBytes() {
  bench::flushThreadCache();
  return bench::allocatedBytes();
}

// What the rendered pane holds for the 50,000-line note once every section is built (a Return in
// the middle and its undoing, synced and rebuilt, as after an open and the first keystrokes):
// "instance_kB" the bytes freed when the render instance goes (its sections, groups, chunks,
// built-section records and line indexes; the items are the sync engine's), "plan_kB" those
// freed when the coordinator with its unit plan goes. Deterministic: the figure to compare
// between builds, where the time is only that of the build.
void BM_PaneHeld(benchmark::State& state) {
  std::vector<kf::Text> lines =
      bench::splitText(bench::readGeneratedNote(KESTROW_PANE_BENCH_NOTES, 50'000));
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  uint64_t sequence = 1;
  auto synced = engine.syncSynchronous(u"bench", bench::joined(lines), {}, {}, sequence);
  const size_t at = middleParagraph(lines);
  const kf::Text original = lines[at];
  double instanceKB = 0;
  double planKB = 0;
  for (auto _ : state) {
    auto instance = std::make_shared<NoteRenderInstance>();
    instance->rebuild(inputOf(synced));
    for (const bool split : {true, false}) {
      document::EditEvent event = returnOrItsUndoing(lines, at, original, split);
      event.sequence = static_cast<int64_t>(++sequence);
      engine.noteEdit(u"bench", event);
      // The tree records an edit as applied under the next number.
      synced = engine.syncSynchronous(u"bench", bench::joined(lines), {}, {}, sequence + 1);
      instance->rebuild(inputOf(synced));
    }
    auto coordinator = std::make_unique<rendered::RenderedPaneCoordinator>(instance);
    coordinator->refreshCollapseMapping();
    coordinator->rebuildSlicePlan();
    double held = allocatedBytes();
    coordinator.reset();
    planKB += (held - allocatedBytes()) / 1024;
    held = allocatedBytes();
    instance.reset();
    instanceKB += (held - allocatedBytes()) / 1024;
  }
  state.counters["instance_kB"] =
      benchmark::Counter(instanceKB, benchmark::Counter::kAvgIterations);
  state.counters["plan_kB"] = benchmark::Counter(planKB, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PaneHeld)->Unit(benchmark::kMillisecond)->Iterations(2);

// What the render instance holds right after its first build of the 50,000-line note, before
// any later rebuild lets go of what only a first build keeps (its record of the items it added):
// the bytes freed when it goes. Deterministic, as "instance_kB" above.
void BM_PaneHeldAtOpen(benchmark::State& state) {
  const std::vector<kf::Text> lines =
      bench::splitText(bench::readGeneratedNote(KESTROW_PANE_BENCH_NOTES, 50'000));
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  const auto synced = engine.syncSynchronous(u"bench", bench::joined(lines), {}, {}, 1);
  double instanceKB = 0;
  for (auto _ : state) {
    auto instance = std::make_shared<NoteRenderInstance>();
    instance->rebuild(inputOf(synced));
    const double held = allocatedBytes();
    instance.reset();
    instanceKB += (held - allocatedBytes()) / 1024;
  }
  state.counters["openInstance_kB"] =
      benchmark::Counter(instanceKB, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PaneHeldAtOpen)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
