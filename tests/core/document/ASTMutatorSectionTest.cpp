// Edits applied in place only follow the edit for the section facts (the section index, the heading
// metadata and every item's governing heading) and for the identifier index. These notes are
// dense with headings, section breaks and blocks under them, so that an edit adds, drops or renames
// the heading that governs the lines below it; each in-place edit must leave the tree a build of
// the edited text would make, and the identifier index must name exactly the items of the tree.
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/document/EditClassifier.h"
#include "platform/base/Lines.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::document {
// Named apart from the other tree tests' helpers, which share one compilation unit with these.
namespace section_following {
namespace {

using testing::build;
using testing::defaultBuilder;

// Single lines that an edit may type or paste: headings (two with one text, two with metadata),
// a section break, items, blank lines; none opens or closes a block.
const std::vector<kf::Text>& pastedPieces() {
  static const std::vector<kf::Text> pieces{u"# Intro",
                                            u"# Intro",
                                            u"## Plans {$ owner=ann}",
                                            u"# Later {$ due=2024-05-01}",
                                            u"~",
                                            u"+ task",
                                            u"+ other task {$ due=2024-05-02}",
                                            u"plain text",
                                            u"= 2 + 2",
                                            u"",
                                            u""};
  return pieces;
}

// A note of headings, section breaks, items and closed blocks (code, quote, table) in random
// order.
std::vector<kf::Text> sectionedNote(std::mt19937& random) {
  const auto& pieces = pastedPieces();
  std::vector<kf::Text> lines;
  const int chunks = 15 + static_cast<int>(random() % 25);
  for (int k = 0; k < chunks; ++k) {
    const auto inner = [&](std::initializer_list<kf::Text> body) {
      const int count = 1 + static_cast<int>(random() % 3);
      for (int n = 0; n < count; ++n) lines.push_back(*(body.begin() + random() % body.size()));
    };
    switch (random() % 6) {
      case 0:
        lines.push_back(u"``js");
        inner({u"let a = 1;", u"", u"  call(a);"});
        lines.push_back(u"``");
        break;
      case 1:
        lines.push_back(u"\"\"");
        inner({u"A sentence.", u"Another one.", u""});
        lines.push_back(u"\"\"");
        break;
      case 2:
        lines.push_back(u"&&");
        inner({u"a | b", u"1 | 2"});
        lines.push_back(u"&&");
        break;
      default:
        lines.push_back(pieces[random() % pieces.size()]);
    }
  }
  return lines;
}

std::vector<kf::Text> edited(const std::vector<kf::Text>& lines, const EditEvent& edit) {
  std::vector<kf::Text> out(lines.begin(), lines.begin() + edit.fromLine);
  out.insert(out.end(), edit.newLines.begin(), edit.newLines.end());
  out.insert(out.end(), lines.begin() + edit.toLine + 1, lines.end());
  return out;
}

// Return, a paste, deleted lines, or a keystroke in a heading, at a random place.
EditEvent randomEdit(const std::vector<kf::Text>& lines, std::mt19937& random) {
  const auto& pieces = pastedPieces();
  const auto count = std::ssize(lines);
  const int64_t from = static_cast<int64_t>(random() % static_cast<uint64_t>(count));
  const kf::Text& line = lines[static_cast<std::size_t>(from)];
  EditEvent edit{.fromLine = from, .toLine = from};
  switch (random() % 4) {
    case 0:  // Return at the end of the line
      edit.newLines = {line, kf::Text()};
      break;
    case 1: {  // lines pasted after the line, or over it and the next
      edit.toLine = std::min(count - 1, from + static_cast<int64_t>(random() % 2));
      edit.newLines = {line};
      const int pasted = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < pasted; ++k) edit.newLines.push_back(pieces[random() % pieces.size()]);
      break;
    }
    case 2:  // the next lines deleted
      edit.toLine = std::min(count - 1, from + 1 + static_cast<int64_t>(random() % 2));
      edit.newLines = {line};
      break;
    default: {  // a keystroke in the nearest heading at or below the line, else in the line
      int64_t at = from;
      while (at < count && !lines[static_cast<std::size_t>(at)].starts_with(u"#")) ++at;
      if (at == count) at = from;
      edit.fromLine = edit.toLine = at;
      edit.newLines = {lines[static_cast<std::size_t>(at)] + u"x"};
    }
  }
  edit.totalLinesAfter = std::ssize(edited(lines, edit));
  return edit;
}

// Every item of the tree is found by its identifier, and no identifier of an item gone is.
::testing::AssertionResult indexMatchesTree(const DocumentNode& document,
                                            const std::set<uint64_t>& goneIDs) {
  std::set<uint64_t> present;
  bool mismatch = false;
  document.forEachItem([&](ItemNode& item) {
    present.insert(item.id().raw);
    if (document.item(item.id()) != &item) mismatch = true;
  });
  if (mismatch) return ::testing::AssertionFailure() << "an item is not found by its identifier";
  for (const uint64_t raw : goneIDs) {
    if (!present.contains(raw) && document.item(NodeID{raw}) != nullptr) {
      return ::testing::AssertionFailure() << "identifier " << raw << " of a removed item is found";
    }
  }
  return ::testing::AssertionSuccess();
}

std::set<uint64_t> itemIDs(const DocumentNode& document) {
  std::set<uint64_t> ids;
  document.forEachItem([&](ItemNode& item) { ids.insert(item.id().raw); });
  return ids;
}

TEST(ASTMutatorSections, inPlaceEditsUnderHeadingsEqualABuildOfTheEditedText) {
  const auto& mapping = defaultBuilder().parser().prefixMapping();
  int headingKeystrokes = 0;
  int topLevel = 0;
  int insideBlocks = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 random(seed);
    std::vector<kf::Text> lines = sectionedNote(random);
    auto document = build(kf::joinLines(lines));
    for (int step = 0; step < 20; ++step) {
      const EditEvent edit = randomEdit(lines, random);
      const std::vector<kf::Text> next = edited(lines, edit);
      const kf::Text text = kf::joinLines(next);
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + "\n" +
                   kf::toUtf8(text));
      const std::set<uint64_t> before = itemIDs(*document);
      // Built before the edit, so that the edit has an index to keep in step.
      ASSERT_TRUE(indexMatchesTree(*document, {}));
      const auto editClass =
          EditClassifier::classify(*document, edit, defaultBuilder().parser(), {});
      const auto result = ASTMutator::apply(*document, edit, defaultBuilder());
      if (std::holds_alternative<ASTMutator::Outcome::Fallback>(result.outcome.value)) {
        document = build(text, document.get());
      } else {
        const auto expected = build(text);
        ASSERT_EQ(testing::treeDifference(*document, *expected), "");
        ASSERT_EQ(document->noteText(mapping), text);
        ASSERT_TRUE(indexMatchesTree(*document, before));
        if (std::holds_alternative<BlockInnerEdit>(editClass.value)) {
          ++insideBlocks;
        } else if (std::holds_alternative<WindowedEdit>(editClass.value)) {
          ++topLevel;
        } else if (edit.newLines.front().starts_with(u"#")) {
          ++headingKeystrokes;
        }
      }
      lines = next;
    }
  }
  // Each route is taken often enough to matter.
  EXPECT_GT(headingKeystrokes, 200);
  EXPECT_GT(topLevel, 300);
  EXPECT_GT(insideBlocks, 200);
}

// An identifier held twice is never patched: once the later holder is gone, a lookup finds the
// earlier one, as an index rebuilt from the tree does.
TEST(ASTMutatorSections, anIndexOverADuplicateIdentifierIsRebuiltAfterAnEdit) {
  auto document = build(u"+ a\n+ b\n+ c\n+ d");
  const NodeID shared = document->children()[3].item()->id();
  // The first line's item replaced by one holding the last item's identifier: the same item of a
  // second build of the note, moved to the first line.
  const auto other = build(u"+ a\n+ b\n+ c\n+ d");
  const ItemPtr first = other->children()[3].sharedItem();
  ASSERT_EQ(first->id(), shared);
  first->setRange(document->children()[0].item()->range());
  document->modifyChildren([&](std::vector<Node>& list) { list[0] = Node(first); });
  ASSERT_EQ(document->item(shared), document->children()[3].item());
  // The last line deleted.
  const EditEvent edit{.fromLine = 2, .toLine = 3, .newLines = {u"+ c"}, .totalLinesAfter = 3};
  const auto result = ASTMutator::apply(*document, edit, defaultBuilder());
  ASSERT_TRUE(std::holds_alternative<ASTMutator::Outcome::Windowed>(result.outcome.value));
  EXPECT_EQ(document->item(shared), first.get());
}

}  // namespace
}  // namespace section_following
}  // namespace kestrow::document
