#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/resolution/incremental/IncrementalPreparation.h"
#include "core/resolution/tree/ResolvePipeline.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Lines.h"
#include "tests/support/DirectiveNotes.h"
#include "tests/support/TreeTesting.h"

// A full resolve reads the tree's items once, folds the note's structural flags in that walk and
// applies its result by what it read of the items; the generic full route (prepare without a
// prior, run, finish) scans the entries for the flags and walks every item again. Both must
// leave the same tree, tell the same items of the same changes in the same order, and answer
// the same output and state, from a fresh tree and from one an earlier resolve wrote.
namespace kestrow::resolution {
namespace {

using document::DocumentNode;
using document::ItemNode;

// Everything the apply writes into an item.
auto writtenFields(const ItemNode& item) {
  return std::make_tuple(item.id(), item.isCompleted(), item.isRemoved(), item.isIgnored(),
                         item.removedByLine(), item.completedByLine(), item.references(),
                         item.cachedFuzzyWords(), item.cachedDirectiveWords());
}

std::vector<decltype(writtenFields(std::declval<const ItemNode&>()))> treeFields(
    const DocumentNode& document) {
  std::vector<decltype(writtenFields(std::declval<const ItemNode&>()))> fields;
  document.forEachItem([&](ItemNode& item) { fields.push_back(writtenFields(item)); });
  return fields;
}

// The items' change notifications in the order they fire: item id and field.
class NotificationLog {
 public:
  explicit NotificationLog(const DocumentNode& document) {
    document.forEachItem([&](ItemNode& item) {
      const uint64_t id = item.id().raw;
      const auto record = [this, id](int field) {
        return [this, id, field] { log_.emplace_back(id, field); };
      };
      connections_.push_back(item.isCompletedChanged().connect(record(0)));
      connections_.push_back(item.isRemovedChanged().connect(record(1)));
      connections_.push_back(item.isIgnoredChanged().connect(record(2)));
      connections_.push_back(item.referencesChanged().connect(record(3)));
    });
  }
  NotificationLog(const NotificationLog&) = delete;
  NotificationLog& operator=(const NotificationLog&) = delete;
  ~NotificationLog() {
    for (auto& connection : connections_) connection.disconnect();
  }
  [[nodiscard]] const std::vector<std::pair<uint64_t, int>>& log() const { return log_; }

 private:
  std::vector<std::pair<uint64_t, int>> log_;
  std::vector<sigc::connection> connections_;
};

FinishedResolve genericFullResolve(DocumentNode& document, const ResolveSettings& settings) {
  return finishResolve(runPipeline(prepareIncrementalInput(document, settings, std::nullopt)),
                       document, nullptr);
}

// Resolves `mine` on the route under test and `theirs` on the generic one, and compares.
void expectSameFullResolve(DocumentNode& mine, DocumentNode& theirs,
                           const ResolveSettings& settings) {
  ASSERT_EQ(treeFields(mine), treeFields(theirs)) << "the trees differ before the resolve";
  std::vector<std::pair<uint64_t, int>> myLog;
  std::vector<std::pair<uint64_t, int>> theirLog;
  std::optional<FinishedResolve> myResolve;
  std::optional<FinishedResolve> theirResolve;
  {
    const NotificationLog myNotifications(mine);
    const NotificationLog theirNotifications(theirs);
    myResolve = resolve(mine, settings);
    theirResolve = genericFullResolve(theirs, settings);
    myLog = myNotifications.log();
    theirLog = theirNotifications.log();
  }
  EXPECT_EQ(treeFields(mine), treeFields(theirs));
  EXPECT_EQ(myLog, theirLog);
  EXPECT_TRUE(myResolve->output == theirResolve->output);
  EXPECT_TRUE(myResolve->state.seed == theirResolve->state.seed);
  EXPECT_TRUE(myResolve->state.structuralFlags == theirResolve->state.structuralFlags);
  // Revisions are unique to each tree: what compares is whether the state stands for its tree.
  EXPECT_EQ(myResolve->state.treeRevision == mine.revision(),
            theirResolve->state.treeRevision == theirs.revision());
}

// One line of the note replaced in place in both trees; false when the edit needs a rebuild.
bool editBoth(DocumentNode& mine, DocumentNode& theirs, std::vector<kf::Text>& lines,
              std::mt19937& random) {
  uint32_t kind = 0;
  do {
    kind = static_cast<uint32_t>(random() % testing::directiveLineKinds);
  } while (testing::isBlockKind(kind));
  const auto line = static_cast<int64_t>(random() % lines.size());
  lines[static_cast<std::size_t>(line)] = testing::directiveLine(random, kind);
  const document::EditEvent edit{.fromLine = line,
                                 .toLine = line,
                                 .newLines = {lines[static_cast<std::size_t>(line)]},
                                 .totalLinesAfter = std::ssize(lines)};
  document::ASTMutator::apply(mine, edit, document::testing::defaultBuilder());
  document::ASTMutator::apply(theirs, edit, document::testing::defaultBuilder());
  return !mine.isDirty() && !theirs.isDirty();
}

TEST(FullResolveApplyDifferential, writesWhatTheGenericFullRouteWrites) {
  for (uint32_t seed = 0; seed < 120; ++seed) {
    const kf::Text text = testing::directiveNote(seed);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << "\n" << kf::toUtf8(text));
    const ResolveSettings settings{.completionDeletesTask = seed % 4 == 0};
    std::vector<kf::Text> lines;
    for (const kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    auto mine = document::testing::build(text);
    auto theirs = document::testing::build(text);
    // A fresh tree: every item takes its words and its first statuses.
    expectSameFullResolve(*mine, *theirs, settings);
    // Trees an earlier resolve wrote: statuses and verdicts change, appear and go.
    std::mt19937 random(seed);
    for (int step = 0; step < 4 && !lines.empty(); ++step) {
      SCOPED_TRACE(::testing::Message() << "edit " << step);
      if (!editBoth(*mine, *theirs, lines, random)) break;
      expectSameFullResolve(*mine, *theirs, settings);
    }
  }
}

TEST(FullResolveApplyDifferential, theOutputOnlyFormWritesWhatTheGenericFullRouteWrites) {
  for (uint32_t seed = 0; seed < 60; ++seed) {
    const kf::Text text = testing::directiveNote(seed);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << "\n" << kf::toUtf8(text));
    auto mine = document::testing::build(text);
    auto theirs = document::testing::build(text);
    std::vector<kf::Text> lines;
    for (const kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::mt19937 random(seed);
    for (int step = 0; step < 3; ++step) {
      SCOPED_TRACE(::testing::Message() << "step " << step);
      const DocumentOutput output = resolveOutputOnly(*mine, {});
      EXPECT_TRUE(output == genericFullResolve(*theirs, {}).output);
      EXPECT_EQ(treeFields(*mine), treeFields(*theirs));
      if (lines.empty() || !editBoth(*mine, *theirs, lines, random)) break;
    }
  }
}

// The cold load of a note reads the tree, hands the run to a worker and finishes on the main
// thread; nothing else touches the tree meanwhile.
TEST(FullResolveApplyDifferential, theStartedFormRunOnAnotherThreadWritesWhatTheFullRouteWrites) {
  for (uint32_t seed = 0; seed < 40; ++seed) {
    const kf::Text text = testing::directiveNote(seed);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << "\n" << kf::toUtf8(text));
    const ResolveSettings settings{.completionDeletesTask = seed % 3 == 0};
    auto mine = document::testing::build(text);
    auto theirs = document::testing::build(text);
    StartedResolve started = startResolve(*mine, settings);
    OffMainResolveResult run =
        std::async(std::launch::async, [&started] {
          return runPipeline(std::move(started.input));
        }).get();
    const FinishedResolve myResolve = finishResolve(std::move(run), *mine, nullptr, {},
                                                    &started.items);
    const FinishedResolve theirResolve = genericFullResolve(*theirs, settings);
    EXPECT_EQ(treeFields(*mine), treeFields(*theirs));
    EXPECT_TRUE(myResolve.output == theirResolve.output);
    EXPECT_TRUE(myResolve.state.seed == theirResolve.state.seed);
    EXPECT_EQ(myResolve.state.treeRevision, mine->revision());
  }
}

}  // namespace
}  // namespace kestrow::resolution
