#include <optional>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/resolution/incremental/IncrementalPreparation.h"
#include "core/resolution/tree/ResolvePipeline.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "tests/support/TreeTesting.h"

// A resolve state names the tree revision its entries stand for; the line-count route trusts
// the tree's record of an edit only from that revision on. A run prepared from a tree that
// changed before the run's finish (a resolve in the background while the user typed) stands for
// no revision.
namespace kestrow::resolution {
namespace {

const kf::Text note = u"+ Book the dentist\n- Book\nPlain words\n```\nlet x = 1\n```\n+ last";

TEST(TreeRevision, aResolveStandsForTheTreeItFinishedOn) {
  auto document = document::testing::build(note);
  const FinishedResolve finished = resolve(*document, {});
  EXPECT_EQ(finished.state.treeRevision, document->revision());
}

TEST(TreeRevision, aRunWhoseTreeChangedBeforeItsFinishStandsForNone) {
  struct Case {
    const char* name;
    bool changedBeforeFinish;
  };
  for (const Case& c : {Case{"unchanged", false}, Case{"changed", true}}) {
    SCOPED_TRACE(c.name);
    auto document = document::testing::build(note);
    OffMainResolveInput input = prepareIncrementalInput(*document, {}, std::nullopt, {});
    EXPECT_EQ(input.treeRevision, document->revision());
    OffMainResolveResult run = runPipeline(std::move(input), {});
    if (c.changedBeforeFinish) document->noteChange();
    const FinishedResolve finished = finishResolve(std::move(run), *document, nullptr, {});
    EXPECT_EQ(finished.state.treeRevision,
              c.changedBeforeFinish ? std::nullopt : std::optional(document->revision()));
  }
}

}  // namespace
}  // namespace kestrow::resolution
