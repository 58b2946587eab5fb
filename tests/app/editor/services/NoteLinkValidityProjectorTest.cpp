/*
 * Tests how the projector turns the resolutions of a note's links into a list of missing targets
 * and sends it to the bridge. Each test parses a small text, writes resolutions straight into the
 * parsed links, so no real lookup runs, and calls update with a document, an optional list of
 * nodes and a flag saying that the links are unchanged. Results are read from the recording bridge
 * and from the projector's counters, which tell a skipped or reused walk from one that found an
 * equal list.
 */
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/services/NoteLinkValidityProjector.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/RecordingBridge.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace note_link_validity_projector_test {

using formatting::NoteLinkResolution;

std::shared_ptr<document::DocumentNode> build(const std::u16string& text) {
  return std::shared_ptr<document::DocumentNode>(document::testing::build(text).release());
}

// Gives every link to `target` the resolution `resolution`.
void resolve(document::DocumentNode& document, const kf::Text& target,
             NoteLinkResolution resolution) {
  // Links are matched by target and not by position, so two links to one target get the same
  // resolution. Segments that are not note links give null and stay as they are.
  document.forEachItem([&](document::ItemNode& item) {
    item.modifyContent([&](formatting::InlineContent& content) {
      for (formatting::InlineSegment& segment : content.segments) {
        auto* link = segment.getIf<formatting::NoteLinkSpan>();
        if (link && link->target == target) link->resolution = resolution;
      }
    });
  });
}

class NoteLinkValidityProjectorTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock mainThread;
  std::shared_ptr<testing::RecordingBridge> bridge = std::make_shared<testing::RecordingBridge>();
};

TEST_F(NoteLinkValidityProjectorTest, reportsEachMissingTargetOnceInScalarOrder) {
  NoteLinkValidityProjector projector(bridge);
  const auto document = build(
      u"[[Gone]] and [[Gone#Part|again]]\n"
      u"* [[apple]] [[Zebra]] [[\u00e9t\u00e9]] [[e\u0301te\u0301]]\n"
      u"[[Later]] [[Here]] [[Twice]] [[#Local]]\n"
      u"+ [[\U0001F600]] [[\uFFFD]]");
  for (const char16_t* target : {u"Gone", u"apple", u"Zebra", u"\u00e9t\u00e9", u"e\u0301te\u0301",
                                 u"", u"\U0001F600", u"\uFFFD"}) {
    resolve(*document, target, {NoteLinkResolution::Missing{}});
  }
  resolve(*document, u"Here", {NoteLinkResolution::Resolved{u"Here.md"}});
  // A target with two candidate files has been found, though not uniquely, so it must stay out of
  // the missing list just like a resolved one.
  resolve(*document, u"Twice", {NoteLinkResolution::Ambiguous{{u"a/Twice.md", u"b/Twice.md"}}});
  // "Later" stays unresolved: not yet looked up is not missing.
  projector.update(document, nullptr, false);
  // Scalar order puts capitals before small letters, so Zebra precedes apple, and it puts U+FFFD
  // before U+1F600. Comparing UTF-16 units would swap the last two, because U+1F600 begins with
  // the surrogate 0xD83D. The precomposed and the combining spelling of the accented word come out
  // as one entry.
  EXPECT_EQ(bridge->noteLinkValidity,
            (std::vector<std::vector<kf::Text>>{
                {u"Gone", u"Zebra", u"apple", u"\u00e9t\u00e9", u"\uFFFD", u"\U0001F600"}}));

  // Only the given nodes are looked at.
  std::vector<document::ItemNode*> firstLine{document->flattenedItems().front()};
  projector.update(document, &firstLine, false);
  EXPECT_EQ(bridge->noteLinkValidity.back(), std::vector<kf::Text>{u"Gone"});
}

// The page marks a link by its trimmed target: a target is told missing only when no link of
// that trimmed target resolves ("[[ Work/z]]" reaching the folder " Work").
TEST_F(NoteLinkValidityProjectorTest, leavesOutATrimmedTargetThatAResolvingLinkAlsoHas) {
  NoteLinkValidityProjector projector(bridge);
  const auto document = build(u"[[ Work/z]] and [[Work/z]]\n[[ Gone/x]] [[ Work/q ]] [[Work/q]]");
  // One answer per link in reading order, because links that trim to the same target need
  // different answers here. The first link resolves and the second, Work/z without the space, does
  // not, so Work/z is left out. Both links that trim to Work/q are missing, so it is told once,
  // trimmed.
  std::vector<NoteLinkResolution> answers{
      {NoteLinkResolution::Resolved{u" Work/z"}},
      {NoteLinkResolution::Missing{}},
      {NoteLinkResolution::Missing{}},
      {NoteLinkResolution::Missing{}},
      {NoteLinkResolution::Missing{}},
  };
  size_t next = 0;
  document->forEachItem([&](document::ItemNode& item) {
    item.modifyContent([&](formatting::InlineContent& content) {
      for (formatting::InlineSegment& segment : content.segments) {
        auto* link = segment.getIf<formatting::NoteLinkSpan>();
        if (link && next < answers.size()) link->resolution = answers[next++];
      }
    });
  });
  // Stops the test if the text gave fewer than five links, since some answers would then not have
  // been applied.
  ASSERT_EQ(next, answers.size());
  projector.update(document, nullptr, false);
  EXPECT_EQ(bridge->noteLinkValidity, (std::vector<std::vector<kf::Text>>{{u"Gone/x", u"Work/q"}}));
}

TEST_F(NoteLinkValidityProjectorTest, skipsTheWalkOnlyForTheSameDocumentWithUnchangedLinks) {
  NoteLinkValidityProjector projector(bridge);
  const auto first = build(u"[[Gone]]");
  resolve(*first, u"Gone", {NoteLinkResolution::Missing{}});

  projector.update(first, nullptr, true);
  EXPECT_EQ(projector.dispatchCount(), 1) << "nothing sent yet: no skip";
  projector.update(first, nullptr, true);
  EXPECT_EQ(projector.skipCountForTesting(), 1);

  // Another document object is walked; equal targets send nothing, but it is remembered.
  const auto second = build(u"x [[Gone]]");
  resolve(*second, u"Gone", {NoteLinkResolution::Missing{}});
  projector.update(second, nullptr, true);
  EXPECT_EQ(projector.skipCountForTesting(), 1);
  EXPECT_EQ(projector.dispatchCount(), 1);
  projector.update(second, nullptr, true);
  EXPECT_EQ(projector.skipCountForTesting(), 2);

  // A change reported for the same document walks it.
  resolve(*second, u"Gone", {NoteLinkResolution::Resolved{u"Gone.md"}});
  projector.update(second, nullptr, false);
  EXPECT_EQ(bridge->noteLinkValidity.back(), std::vector<kf::Text>{});
  // All five calls count as updates, the two skipped ones included. Only two sent a list: the
  // first call with Gone and the last with an empty list, which takes Gone back.
  EXPECT_EQ(projector.updateCount(), 5);
  EXPECT_EQ(projector.dispatchCount(), 2);
}

TEST_F(NoteLinkValidityProjectorTest, readsTheGivenNodesAgainOnlyWhenTheirContentsAreOthers) {
  struct Case {
    const char* name;
    // Applied to the note after a walk over every item holding a link.
    void (*change)(document::DocumentNode&, std::vector<document::ItemNode*>&);
    bool walksAgain;
    std::vector<kf::Text> sentAfter;
  };
  const Case cases[] = {
      {.name = "the same items, unchanged",
       .change = [](document::DocumentNode&, std::vector<document::ItemNode*>&) {},
       .walksAgain = false,
       .sentAfter = {u"Gone", u"Lost"}},
      {.name = "a link of one item resolved",
       .change =
           [](document::DocumentNode& note, std::vector<document::ItemNode*>&) {
             resolve(note, u"Lost", {NoteLinkResolution::Resolved{u"Lost.md"}});
           },
       .walksAgain = true,
       .sentAfter = {u"Gone"}},
      {.name = "an item no longer given",
       .change = [](document::DocumentNode&,
                    std::vector<document::ItemNode*>& nodes) { nodes.pop_back(); },
       .walksAgain = true,
       .sentAfter = {u"Gone"}},
      {.name = "the items given in another order",
       .change =
           [](document::DocumentNode&, std::vector<document::ItemNode*>& nodes) {
             // The result is sorted, so the swap yields the same two targets, yet the order of the
             // nodes is part of what is compared and the items are read again.
             std::swap(nodes.front(), nodes.back());
           },
       .walksAgain = true,
       .sentAfter = {u"Gone", u"Lost"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh projector starts each case with its counters at zero. The bridge is shared and still
    // holds the lists of earlier cases, so the checks read lastDispatched instead.
    NoteLinkValidityProjector projector(bridge);
    const auto document = build(u"[[Gone]]\nplain\n* [[Lost]]");
    resolve(*document, u"Gone", {NoteLinkResolution::Missing{}});
    resolve(*document, u"Lost", {NoteLinkResolution::Missing{}});
    std::vector<document::ItemNode*> nodes{document->flattenedItems().front(),
                                           document->flattenedItems().back()};
    projector.update(document, &nodes, false);
    ASSERT_EQ(projector.lastDispatched(), (std::vector<kf::Text>{u"Gone", u"Lost"}));
    c.change(*document, nodes);
    // The flag is false here too, so the skip for unchanged links cannot explain a missing walk.
    // Reuse can come only from finding the same items with the same contents.
    projector.update(document, &nodes, false);
    EXPECT_EQ(projector.contentsKeptCountForTesting(), c.walksAgain ? 0 : 1);
    EXPECT_EQ(projector.lastDispatched(), c.sentAfter);
  }
}

TEST_F(NoteLinkValidityProjectorTest, noNodesAfterAWholeNoteWalkReportNothingMissing) {
  NoteLinkValidityProjector projector(bridge);
  const auto document = build(u"[[Gone]]");
  resolve(*document, u"Gone", {NoteLinkResolution::Missing{}});
  projector.update(document, nullptr, false);
  ASSERT_EQ(bridge->noteLinkValidity.back(), std::vector<kf::Text>{u"Gone"});
  const std::vector<document::ItemNode*> none;
  // Null stands for the whole note, while an empty list means that no item is looked at. This call
  // must therefore replace Gone with an empty list, although the link in the document is still
  // marked missing.
  projector.update(document, &none, false);
  EXPECT_EQ(bridge->noteLinkValidity.back(), std::vector<kf::Text>{});
}

}  // namespace note_link_validity_projector_test
}  // namespace kestrow::editor
