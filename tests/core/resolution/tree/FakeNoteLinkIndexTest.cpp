/*
 * Builds small fake indexes from literal note lists and checks three things: how a title or a path
 * is looked up, when the lookup tables are built again, and what is kept of recorded outgoing
 * links. The expectations read the answers themselves and the counters the fake keeps of its
 * builds, record calls and stores. Each test makes an index of its own, so the counts of one test
 * never reach another.
 */
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/resolution/tree/FakeNoteLinkIndex.h"

// The fake stands in for the vault's link index in the note link pass's tests; these pin the
// answers those tests rely on.
namespace kestrow::resolution::testing {
namespace {

using formatting::NoteLinkResolution;

NoteLinkResolution resolved(kf::Text path) {
  return {NoteLinkResolution::Resolved{.vaultPath = std::move(path)}};
}
const NoteLinkResolution missing{NoteLinkResolution::Missing{}};
using Notes = std::vector<FakeNoteLinkIndex::Note>;

TEST(FakeNoteLinkIndex, answersFromTheNoteListOfTheCurrentGeneration) {
  FakeNoteLinkIndex index(Notes{{.path = u"Dir/Old.md", .title = u"Topic"}});
  EXPECT_EQ(index.resolve(u"Topic"), resolved(u"Dir/Old.md"));
  EXPECT_EQ(index.resolve(u"Topic"), resolved(u"Dir/Old.md"));
  EXPECT_EQ(index.builds(), 1) << "an unchanged generation reuses the tables";

  // Only a difference from this value is asserted, so the way generations are numbered stays free.
  const int64_t before = index.generation();
  index.setNotes({{.path = u"Dir/New.md", .title = u"Topic"}});

  EXPECT_NE(index.generation(), before);
  EXPECT_EQ(index.resolve(u"Topic"), resolved(u"Dir/New.md"));
  // The old path must miss although a note of the same title is still listed.
  EXPECT_EQ(index.resolve(u"Dir/Old.md"), missing);
  // Four lookups over two note lists make two builds; both lookups after `setNotes` share the
  // second.
  EXPECT_EQ(index.builds(), 2);
}

TEST(FakeNoteLinkIndex, pathsAndTitlesAreLookedUpComposed) {
  FakeNoteLinkIndex index(Notes{{.path = u"Dir/Cafe\u0301.md", .title = u"Cafe\u0301"},
                                {.path = u"zeta/Same.md", .title = u"Same"},
                                {.path = u"Zeta/Same.md", .title = u"Same"},
                                {.path = u"\U0001F600/Same.md", .title = u"Same"},
                                {.path = u"\uFFFD/Same.md", .title = u"Same"}});
  // `e` followed by U+0301 composes to U+00E9, so the composed query finds the note listed in
  // decomposed form. The tab and the space around it are ignored.
  EXPECT_EQ(index.resolve(u"\tDir/Caf\u00e9.md "), resolved(u"Dir/Cafe\u0301.md"));
  EXPECT_EQ(index.resolve(u"Caf\u00e9"), resolved(u"Dir/Cafe\u0301.md"));
  EXPECT_EQ(index.resolve(u"Dir/Cafe\u0301"), missing) << "a path must name a whole note path";
  EXPECT_EQ(index.resolve(u"SAME"), missing);
  EXPECT_EQ(index.resolve(u" \t"), missing);
  // Sorted by scalar values, not UTF-16 units: U+FFFD before U+1F600.
  EXPECT_EQ(index.resolve(u"Same"),
            (NoteLinkResolution{NoteLinkResolution::Ambiguous{
                .vaultPaths = {u"Zeta/Same.md", u"zeta/Same.md", u"\uFFFD/Same.md",
                               u"\U0001F600/Same.md"}}}));
}

TEST(FakeNoteLinkIndex, storesOutgoingLinksOnlyWhenTheSetChanges) {
  FakeNoteLinkIndex index;
  index.recordOutgoing(u"Cafe\u0301.md", {u"A.md", u"B.md"});
  index.recordOutgoing(u"Caf\u00e9.md", {u"A.md", u"B.md"});
  EXPECT_EQ(index.stores(), 1) << "the source path is composed first";

  // B.md stays, A.md leaves and C.md joins: the third call is the second store.
  index.recordOutgoing(u"Caf\u00e9.md", {u"B.md", u"C.md"});

  EXPECT_EQ(index.stores(), 2);
  EXPECT_EQ(index.recordCalls(), 3);
  EXPECT_TRUE(index.backlinks(u"A.md").empty());
  EXPECT_EQ(index.backlinks(u"B.md"), std::set<kf::Text>{u"Caf\u00e9.md"});
  EXPECT_EQ(index.backlinks(u"C.md"), std::set<kf::Text>{u"Caf\u00e9.md"});
}

}  // namespace
}  // namespace kestrow::resolution::testing
