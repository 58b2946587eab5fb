/*
 * Compares GapText with a plain string given the same edits: the sizes must agree after each edit,
 * and the whole text whenever it is read. One test walks through chosen orders of edits, the other
 * through thousands of random ones. The first edit goes in through the constructor, later ones
 * through replace.
 */
#include <cstddef>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/bridge/GapText.h"

namespace kestrow::editor {
namespace {

// Offsets refer to the text as the edits before this one left it: after an x at 2 in "ab", the
// next typed letter goes in at 3.
struct GapEdit {
  std::size_t from = 0;
  std::size_t replaced = 0;
  kf::Text inserted;
};

// `text` as the same edits leave a plain string.
kf::Text plainEdited(kf::Text text, const std::vector<GapEdit>& edits) {
  for (const GapEdit& edit : edits) text.replace(edit.from, edit.replaced, edit.inserted);
  return text;
}

TEST(GapText, editsAnywhereLeaveTheTextAPlainSpliceLeaves) {
  struct Case {
    const char* name;
    kf::Text text;
    GapEdit first;
    std::vector<GapEdit> then;
  };
  // Inserted at 0 and then at 5001 in the case with "ab": the text is by then 5000 w followed by
  // "axb", so the second run lands between a and x.
  const kf::Text longer(5000, u'w');
  const Case cases[] = {
      {.name = "typing on where the last edit ended",
       .text = u"ab\ncd",
       .first = {.from = 2, .inserted = u"x"},
       .then = {{.from = 3, .inserted = u"y"}, {.from = 4, .inserted = u"\n"}}},
      {.name = "an edit above the last, then below it",
       .text = u"one\ntwo\nthree",
       .first = {.from = 8, .inserted = u"3"},
       .then = {{.from = 0, .inserted = u"0"}, {.from = 13, .replaced = 1, .inserted = u"E"}}},
      {.name = "removals on either side of the last edit",
       .text = u"abcdefgh",
       .first = {.from = 4, .replaced = 1},
       .then = {{.from = 1, .replaced = 2}, {.from = 2, .replaced = 3}}},
      {.name = "an insertion longer than the room left",
       .text = u"ab",
       .first = {.from = 1, .inserted = u"x"},
       .then = {{.from = 0, .inserted = longer}, {.from = 5001, .inserted = longer}}},
      {.name = "the whole text replaced, then at its very end",
       .text = u"abc",
       .first = {.from = 0, .replaced = 3, .inserted = u"z"},
       .then = {{.from = 1, .inserted = u"!"}, {.from = 0, .replaced = 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GapText text(c.text, c.first.from, c.first.replaced, c.first.inserted);
    std::vector<GapEdit> all{c.first};
    EXPECT_EQ(text.size(), plainEdited(c.text, all).size());
    // Only the size is read between these edits, so they follow one another without the text being
    // put together.
    for (const GapEdit& edit : c.then) {
      text.replace(edit.from, edit.replaced, edit.inserted);
      all.push_back(edit);
      EXPECT_EQ(text.size(), plainEdited(c.text, all).size());
    }
    EXPECT_EQ(text.text(), plainEdited(c.text, all));
    // Read once, the text takes the next edit as well.
    text.replace(0, 0, u"^");
    all.push_back({.from = 0, .inserted = u"^"});
    EXPECT_EQ(text.text(), plainEdited(c.text, all));
  }
}

TEST(GapText, followsRandomEditsReadNowAndThen) {
  const kf::Text pieces[] = {u"a", u"xyz", u"\n", u"", kf::Text(300, u'p'), kf::Text(4500, u'q')};
  // A fixed seed lets a failing step come up again on the next run.
  std::mt19937 random(7);
  kf::Text plain = u"a start of a note\nand its second line";
  GapText text(plain, 5, 0, u"!");
  plain.insert(5, u"!");
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    // The upper end is included, so an edit may fall at the very end, where nothing is left to
    // replace.
    const std::size_t from = std::uniform_int_distribution<std::size_t>(0, plain.size())(random);
    std::size_t replaced = std::uniform_int_distribution<std::size_t>(0, 4)(random);
    // Above 6000 units a step removes up to 600, which holds the growth from the 4500-unit piece
    // in check.
    if (plain.size() > 6000) replaced = 600;
    // The range must end within the text: at 30 in a text of 32 units, at most 2 can go.
    replaced = std::min(replaced, plain.size() - from);
    // Mostly the small pieces, as typing brings.
    const std::size_t piece = random() % 17 == 0 ? 4 + random() % 2 : random() % 4;
    text.replace(from, replaced, pieces[piece]);
    plain.replace(from, replaced, pieces[piece]);
    ASSERT_EQ(text.size(), plain.size());
    // Eleven edits pass between reads, so long unread runs are covered as well as edits right
    // after a read.
    if (step % 11 == 0) {
      ASSERT_EQ(text.text(), plain);
    }
  }
  EXPECT_EQ(text.text(), plain);
}

}  // namespace
}  // namespace kestrow::editor
