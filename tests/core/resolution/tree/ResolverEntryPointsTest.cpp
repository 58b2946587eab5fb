/*
 * Checks the resolver's entry points on small notes, from the predicates on single entries and the
 * incremental and output-only forms to the resolver that works in the background. The background
 * tests start a run, let it compute away from the main thread and take its result in a callback on
 * the main thread. One drives both queues by hand to fix the order of events, the other uses a
 * real worker and the GLib main loop. Where a whole result matters, it is compared with a plain
 * resolve or pipeline run.
 */
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/markup/FindDirective.h"
#include "core/resolution/tree/BackgroundResolve.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace {

using document::NodeID;
using markup::ItemType;

TEST(ResolverEntryPoints, tellsRuleBarriersAndNegatingRemovalsApart) {
  struct Case {
    std::optional<DocumentEntry> entry;
    bool barrier;
    bool negating;
  };
  // The target is the type of item that a removal or completion points at; without one the field
  // stays empty.
  const auto entry = [](ItemType type, std::optional<ItemType> target = std::nullopt) {
    return DocumentEntry{.id = NodeID{1}, .type = type, .completionTarget = target};
  };
  // A missing entry counts as a barrier, and so does a removal aimed at a rule. A removal negates
  // when its target is itself a directive (completion, removal, move or write-to); removing a task
  // is neither. The last row shows that a completion with a target does not negate.
  const Case cases[] = {
      {.entry = std::nullopt, .barrier = true, .negating = false},
      {.entry = entry(ItemType::horizontalRule), .barrier = true, .negating = false},
      {.entry = entry(ItemType::removal, ItemType::horizontalRule),
       .barrier = true,
       .negating = false},
      {.entry = entry(ItemType::removal, ItemType::task), .barrier = false, .negating = false},
      {.entry = entry(ItemType::removal, ItemType::completion), .barrier = false, .negating = true},
      {.entry = entry(ItemType::removal, ItemType::removal), .barrier = false, .negating = true},
      {.entry = entry(ItemType::removal, ItemType::move), .barrier = false, .negating = true},
      {.entry = entry(ItemType::removal, ItemType::writeTo), .barrier = false, .negating = true},
      {.entry = entry(ItemType::completion, ItemType::task), .barrier = false, .negating = false},
  };
  for (const auto& c : cases) {
    // The trace shows -1 for the row without an entry.
    SCOPED_TRACE(c.entry ? static_cast<int>(c.entry->type) : -1);
    EXPECT_EQ(touchesRuleBarrier(c.entry ? &*c.entry : nullptr), c.barrier);
    // The task in front makes the scan look past its first entry, and leaves the row without an
    // entry a list with nothing negating in it.
    std::vector<DocumentEntry> entries{entry(ItemType::task)};
    if (c.entry) entries.push_back(*c.entry);
    EXPECT_EQ(hasNegatingRemoval(entries), c.negating);
  }
}

TEST(ResolverEntryPoints, anIncrementalResolveWithoutASegmentReportsTheWholeNote) {
  const ResolveSettings settings;
  auto document = document::testing::build(u"+ buy milk\n+ call bob\n- buy milk\n");
  const IncrementalResolveState state = resolve(*document, settings).state;
  auto edited = document::testing::build(u"+ buy milk\n+ call bobby\n- buy milk\n", document.get());
  const IncrementalResolve incremental = resolveIncremental(*edited, 1, state, settings);
  EXPECT_EQ(incremental.segmentLower, -1);
  EXPECT_EQ(incremental.segmentUpper, std::numeric_limits<int64_t>::max());
  EXPECT_TRUE(incremental.convergenceFired);
  EXPECT_EQ(incremental.state.extractRoute, ExtractRoute::incrementalOverlay);
}

TEST(ResolverEntryPoints, theOutputOnlyFormMarksItemsInsideBlocksToo) {
  auto document =
      document::testing::build(u"++ Groceries\n+ buy milk\n+ rent\n++\n+ call bob\n- buy milk\n");
  std::vector<ResolvePhase> phases;
  const DocumentOutput output = resolveOutputOnly(
      *document, {}, [&](double, ResolvePhase phase) { phases.push_back(phase); });
  // This form reads the tree itself and marks it before returning, hence extract at the start and
  // apply at the end.
  EXPECT_EQ(phases,
            (std::vector{ResolvePhase::extract, ResolvePhase::coreSetup, ResolvePhase::coreMatch,
                         ResolvePhase::core, ResolvePhase::apply}));
  std::vector<std::pair<kf::Text, bool>> completed;
  document->forEachItem([&](document::ItemNode& item) {
    completed.emplace_back(item.content().rawText, item.isCompleted());
  });
  // Inner items keep their prefix in their text; the completion line is marked with its target.
  EXPECT_EQ(
      completed,
      (std::vector<std::pair<kf::Text, bool>>{
          {u"+ buy milk", true}, {u"+ rent", false}, {u"call bob", false}, {u"buy milk", true}}));
  // The first tree already carries the marks of its resolve, so the output is compared with that
  // of a second tree with the same text.
  auto other = document::testing::build(
      u"++ Groceries\n+ buy milk\n+ rent\n++\n+ call bob\n- buy milk\n", document.get());
  EXPECT_EQ(output, resolve(*other, {}).output);
}

TEST(ResolverEntryPoints, aCompletionMatchesTheResultAMathEmbedShows) {
  struct Case {
    const char16_t* completion;
    bool completes;
  };
  // The task shows "pay 42 dollars", and the find line below it turns dollars into euros, so "pay
  // 42 euros" matches only if both steps took effect. The source text 6*7 is not what the item
  // shows, so the second completion finds nothing.
  const Case cases[] = {{u"- pay 42 euros", true}, {u"- pay 6*7 euros", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.completion));
    auto document = document::testing::build(
        kf::Text(u"+ pay {= 6*7} dollars\n, dollars | euros\n") + c.completion + u"\n");
    const DocumentOutput output = resolveOutputOnly(*document, {});
    EXPECT_EQ(document->children()[0].item()->isCompleted(), c.completes);
    EXPECT_EQ(output.completionResults.at(2), c.completes);
  }
}

TEST(ResolverEntryPoints, findDirectivesRewriteOnlyEligibleItemsAboveThem) {
  const auto mapping = markup::PrefixMapping::defaultMapping();
  const std::vector<markup::FindDirective> finds{
      markup::FindDirective::parse(u"milk | tea", mapping, 5, false, false)};
  struct Case {
    const char* name;
    DocumentEntry entry;
    std::optional<kf::Text> display;
  };
  const auto entry = [](ItemType type, int64_t line, const char16_t* content) {
    return DocumentEntry{
        .id = NodeID{1}, .line = entryLine(line), .type = type, .content = content};
  };
  const Case cases[] = {
      {.name = "a task above",
       .entry = entry(ItemType::task, 2, u"buy milk"),
       .display = u"buy tea"},
      {.name = "a task below", .entry = entry(ItemType::task, 7, u"buy milk")},
      {.name = "a task on the find's own line", .entry = entry(ItemType::task, 5, u"buy milk")},
      {.name = "a comment", .entry = entry(ItemType::comment, 2, u"buy milk")},
      {.name = "plain text", .entry = entry(ItemType::plainText, 2, u"buy milk")},
      {.name = "an empty heading", .entry = entry(ItemType::heading, 2, u"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The refresh changes the entry in place, so it works on a copy of the constant case.
    DocumentEntry refreshed = c.entry;
    refreshDisplayContent(refreshed, finds, nullptr, std::nullopt, mapping, false);
    EXPECT_EQ(refreshed.displayContent(), c.display);
  }
}

// Runs background jobs and main-thread jobs only when the test says so.
class ManualHandoff final : public ResolveHandoff {
 public:
  void runInBackground(std::function<void()> job) override { background.push_back(std::move(job)); }
  void runOnMain(std::function<void()> job) override { main.push_back(std::move(job)); }

  // Takes each job off the queue before running it and tests the queue again afterwards, so jobs
  // added to it by a running job are run as well.
  static void drain(std::deque<std::function<void()>>& jobs) {
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }

  std::deque<std::function<void()>> background;
  std::deque<std::function<void()>> main;
};

TEST(BackgroundResolver, deliversOnlyTheNewestResolveOnTheMainThread) {
  const auto document = document::testing::build(u"+ buy milk\n- buy milk\n");
  const OffMainResolveInput input = prepareOffMainInput(*document, {}, std::nullopt);
  // Declared outside the block below, so that the queues outlive the resolver and can still be
  // drained once it is gone.
  ManualHandoff handoff;
  std::vector<int> delivered;
  {
    BackgroundResolver resolver(handoff);
    // Starting only queues the job here; nothing is computed until the background queue is
    // drained.
    resolver.start(input, [&](OffMainResolveResult) { delivered.push_back(1); });
    // The first run finishes before the second starts, but its result is not yet delivered.
    ManualHandoff::drain(handoff.background);
    resolver.start(input, [&](OffMainResolveResult run) {
      EXPECT_EQ(run.result, runPipeline(input).result);
      delivered.push_back(2);
    });
    // The background queue goes first, because a run hands over its delivery for the main queue
    // only once it has computed.
    ManualHandoff::drain(handoff.background);
    ManualHandoff::drain(handoff.main);
    EXPECT_EQ(delivered, std::vector<int>{2});

    // A cancelled run delivers nothing.
    resolver.start(input, [&](OffMainResolveResult) { delivered.push_back(3); });
    // Cancelled while its job is still queued, so the drains below run a job that is already out
    // of date.
    resolver.cancel();
    ManualHandoff::drain(handoff.background);
    ManualHandoff::drain(handoff.main);
    EXPECT_EQ(delivered, std::vector<int>{2});

    // Leaving the block with this job still queued destroys the resolver before the run begins.
    resolver.start(input, [&](OffMainResolveResult) { delivered.push_back(4); });
  }
  // The resolver is gone before its run: the run is cancelled and nothing is delivered.
  ManualHandoff::drain(handoff.background);
  ManualHandoff::drain(handoff.main);
  EXPECT_EQ(delivered, std::vector<int>{2});
}

TEST(BackgroundResolver, resolvesOnAWorkerAndFinishesOnTheMainLoop) {
  auto document = document::testing::build(u"+ buy milk\n+ call bob\n- buy milk\n");
  // Both the prepared input and the callback point to this state, so it has to live until the
  // finish has run.
  const IncrementalResolveState previous = resolve(*document, {}).state;
  auto edited = document::testing::build(u"+ buy milk\n+ call bob\n- call bob\n", document.get());
  BackgroundResolver resolver;
  std::optional<FinishedResolve> finished;
  const auto mainThread = std::this_thread::get_id();
  resolver.start(
      prepareOffMainInput(*edited, {}, IncrementalPrior{.editLine = 2, .state = &previous}),
      [&](OffMainResolveResult run) {
        // The callback writes to the tree and to finished without a lock, which relies on its
        // running on the thread that polls below.
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        finished = applyOffMainResult(std::move(run), *edited, &previous);
      });
  // A delivery that never comes fails the test after 30 seconds instead of hanging it; the steady
  // clock ignores changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    // FALSE keeps the iteration from blocking, so the deadline is tested on each pass. The sleep
    // comes only when no event was dispatched, to avoid spinning while the worker computes.
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_TRUE(finished);
  // The finish has already written to the edited tree, so the full resolve for comparison gets a
  // newly built one.
  auto fresh = document::testing::build(u"+ buy milk\n+ call bob\n- call bob\n", edited.get());
  EXPECT_EQ(finished->output, resolve(*fresh, {}).output);
}

}  // namespace
}  // namespace kestrow::resolution
