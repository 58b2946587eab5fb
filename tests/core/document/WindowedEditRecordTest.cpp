/*
 * Checks the record that a windowed edit leaves on a document: which children it names, how far
 * they moved and which revisions it joins. Every test builds its tree from one twelve-line note
 * and edits it through ASTMutator::apply. The first test compares the children before and after
 * each edit, the next ones check what drops the record and how a second edit replaces it, and the
 * last that revisions and records belong to one tree. The line numbers and child indexes in the
 * tables depend on the exact layout of the note.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/document/WindowedEditRecord.h"
#include "platform/base/Lines.h"
#include "tests/support/TreeTesting.h"

// The record a windowed in-place edit leaves on the tree says which top-level nodes are the old
// ones moved; readers skip re-reading those nodes on its word, so a record that outlives any
// later change, or names a node that is not the old one moved, would hand them a wrong tree.
namespace kestrow::document {
namespace {

using testing::build;
using testing::defaultBuilder;

const kf::Text note =
    u"+ first\n"
    u"Plain words\n"
    u"``\n"
    u"let x = 1\n"
    u"let y = 2\n"
    u"``\n"
    u"+ after the block\n"
    u"\"\" Quoted\n"
    u"A quoted line.\n"
    u"Another quoted line.\n"
    u"\"\"\n"
    u"+ last";

std::vector<kf::Text> linesOf(kf::TextView text) {
  std::vector<kf::Text> lines;
  for (kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  return lines;
}

EditEvent replacing(int64_t from, int64_t to, std::vector<kf::Text> newLines) {
  const auto lines = linesOf(note);
  const int64_t after = std::ssize(lines) - (to - from + 1) + std::ssize(newLines);
  return {.fromLine = from,
          .toLine = to,
          .newLines = std::move(newLines),
          .totalLinesAfter = after,
          .sequence = 0};
}

// A top-level node's object and start line.
struct Placed {
  // Compared as an address and not read through, so it may belong to a node the edit has since
  // released.
  const void* object = nullptr;
  int64_t line = 0;
  bool operator==(const Placed&) const = default;
};

// A node holds either an item or a block; the address of whichever it is tells a moved node from a
// rebuilt one with equal content.
Placed placed(const Node& node) {
  const void* object =
      node.item() != nullptr ? static_cast<const void*>(node.item()) : node.block();
  return {.object = object, .line = node.startLine()};
}

TEST(WindowedEditRecord, namesTheNodesAWindowedEditMovedAndByHowMuch) {
  struct Case {
    const char* name;
    EditEvent edit;
    int64_t lineShift;
    // The first old top-level node that now stands below the edit.
    std::size_t firstOldBelow;
    // The first top-level node the edit replaced or changed: the block holding the lines an
    // edit inside a block replaced.
    std::size_t firstReplaced;
  };
  // The shift is the new line count less the replaced one: three lines pasted over one give 2, one
  // line in place of two gives -1.
  const std::vector<Case> cases = {
      {"return after a top-level line", replacing(0, 0, {u"+ first", u""}), 1, 1, 0},
      {"paste over a top-level line", replacing(1, 1, {u"a", u"b", u"c"}), 2, 2, 1},
      {"a top-level line taken out", replacing(0, 1, {u"+ first"}), -1, 2, 0},
      {"return inside a code block", replacing(3, 3, {u"let x = 1", u"let z = 3"}), 1, 3, 2},
      {"two quoted lines joined", replacing(8, 9, {u"A quoted line. Another"}), -1, 5, 4},
      {"the last line replaced", replacing(11, 11, {u"+ last", u"+ more"}), 1, 6, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = build(note);
    std::vector<Placed> before;
    std::vector<std::pair<NodeID, int64_t>> idsBefore;
    for (const Node& node : document->children()) {
      before.push_back(placed(node));
      idsBefore.emplace_back(node.id(), node.startLine());
    }
    const uint64_t revisionBefore = document->revision();

    const auto applied = ASTMutator::apply(*document, c.edit, defaultBuilder());
    // Without this, an edit that took another path would fail further down as a missing record,
    // hiding the cause.
    ASSERT_TRUE(std::holds_alternative<ASTMutator::Outcome::Windowed>(applied.outcome.value));
    const WindowedEditRecord* record = document->lastWindowedEdit();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->revisionBefore, revisionBefore);
    EXPECT_EQ(record->revisionAfter, document->revision());
    EXPECT_NE(record->revisionAfter, revisionBefore);
    EXPECT_EQ(record->lineShift, c.lineShift);

    const auto& children = document->children();
    // Exactly the old nodes below the edit have to be named: with six old nodes and the first one
    // below at 2, four must remain. The equal counts also keep the index into `before` in range in
    // the loop below.
    ASSERT_EQ(children.size() - record->firstChildBelow, before.size() - c.firstOldBelow);
    for (std::size_t k = record->firstChildBelow; k < children.size(); ++k) {
      // Both lists are walked from their own first node below the edit, since the edit may have
      // changed how many children stand above it.
      Placed old = before[c.firstOldBelow + (k - record->firstChildBelow)];
      old.line += c.lineShift;
      // The same object at its old line plus the shift; an equal copy would fail.
      EXPECT_EQ(placed(children[k]), old) << "node " << k;
    }
    EXPECT_EQ(record->firstChildReplaced, c.firstReplaced);
    // Children ahead of the first replaced one keep their id and line. Objects are not compared
    // here, unlike below the edit.
    for (std::size_t k = 0; k < record->firstChildReplaced; ++k) {
      EXPECT_EQ(std::make_pair(children[k].id(), children[k].startLine()), idsBefore[k])
          << "node " << k;
    }
  }
}

TEST(WindowedEditRecord, anyLaterChangeToTheTreeDropsIt) {
  struct Case {
    const char* name;
    std::function<void(DocumentNode&)> change;
  };
  // Several changes write back what was there or do nothing inside the callback: the record has to
  // go on the call itself, not on a visible difference. The content-only edit keeps the line
  // count, and the last case leaves through the external replacement flag.
  const std::vector<Case> cases = {
      {"children set", [](DocumentNode& d) { d.setChildren(d.children()); }},
      {"children modified", [](DocumentNode& d) { d.modifyChildren([](auto&) {}); }},
      {"items replaced", [](DocumentNode& d) { d.replaceItems({}, {}, [] {}); }},
      {"node index discarded", [](DocumentNode& d) { d.discardNodeIndex(); }},
      {"section index set", [](DocumentNode& d) { d.setSectionIndex(d.sectionIndex()); }},
      {"section index modified", [](DocumentNode& d) { d.modifySectionIndex([](auto&) {}); }},
      {"marked dirty", [](DocumentNode& d) { d.setIsDirty(true); }},
      {"trailing blanks set", [](DocumentNode& d) { d.setTrailingBlankLines(2); }},
      {"trailing blank texts set", [](DocumentNode& d) { d.setSourceTrailingBlankLines({}); }},
      {"section metadata set", [](DocumentNode& d) { d.setSectionMetadata({}); }},
      {"section metadata modified", [](DocumentNode& d) { d.modifySectionMetadata([](auto&) {}); }},
      {"a node changed in place", [](DocumentNode& d) { d.noteChange(); }},
      {"a content-only edit",
       [](DocumentNode& d) {
         (void)ASTMutator::apply(d, replacing(0, 0, {u"+ firsts"}), defaultBuilder());
       }},
      {"an edit that falls back",
       [](DocumentNode& d) {
         EditEvent external = replacing(0, 0, {u"x"});
         external.isExternalReplacement = true;
         (void)ASTMutator::apply(d, external, defaultBuilder());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = build(note);
    (void)ASTMutator::apply(*document, replacing(1, 1, {u"a", u"b"}), defaultBuilder());
    // The null check after the change proves nothing unless a record was there before it.
    ASSERT_NE(document->lastWindowedEdit(), nullptr);
    const uint64_t revision = document->revision();
    c.change(*document);
    EXPECT_EQ(document->lastWindowedEdit(), nullptr);
    // A reader that holds on to the old revision must be able to tell that the tree has changed.
    EXPECT_NE(document->revision(), revision);
  }
}

TEST(WindowedEditRecord, aSecondWindowedEditStartsFromTheFirstOnesRevision) {
  auto document = build(note);
  (void)ASTMutator::apply(*document, replacing(1, 1, {u"a", u"b"}), defaultBuilder());
  const uint64_t afterFirst = document->revision();
  // Built by hand because replacing() counts from the unedited note and would give 13. The first
  // edit took the note from 12 lines to 13, and this one makes it 14.
  EditEvent second{.fromLine = 0, .toLine = 0, .newLines = {u"+ first", u""}, .sequence = 1};
  second.totalLinesAfter = 14;
  (void)ASTMutator::apply(*document, second, defaultBuilder());
  const WindowedEditRecord* record = document->lastWindowedEdit();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->revisionBefore, afterFirst);
  // The shift of the second edit alone, not the 2 lines both edits added together.
  EXPECT_EQ(record->lineShift, 1);
}

TEST(WindowedEditRecord, revisionsAreNeverSharedBetweenTrees) {
  auto first = build(note);
  auto second = build(note);
  // Taken before the edit below, so a record on the copy could only have come from the other tree.
  const auto copy = first->deepCopy();
  // Equal text does not give equal revisions, so a revision kept from one tree cannot match
  // another.
  EXPECT_NE(first->revision(), second->revision());
  EXPECT_NE(first->revision(), copy->revision());
  (void)ASTMutator::apply(*first, replacing(1, 1, {u"a", u"b"}), defaultBuilder());
  EXPECT_EQ(copy->lastWindowedEdit(), nullptr);
}

}  // namespace
}  // namespace kestrow::document
