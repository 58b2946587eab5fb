// Canonical equality of two texts that differ only in part: the comparison narrows to the part
// between their common head and tail, which must never change its answer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/TextEquivalence.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::editor {
namespace {

struct Case {
  const char* name;
  kf::Text a;
  kf::Text b;
  bool equal;
};

std::vector<Case> equivalenceCases() {
  // A long common head and tail around the difference, as an edit in a note leaves them.
  const kf::Text head = kf::Text(300, u'a') + u"\n";
  const kf::Text tail = u"\n" + kf::Text(300, u'z');
  return {
      {.name = "identical", .a = u"abc", .b = u"abc", .equal = true},
      {.name = "both empty", .a = u"", .b = u"", .equal = true},
      {.name = "one empty", .a = u"", .b = u"a", .equal = false},
      {.name = "composed and decomposed", .a = u"caf\u00e9", .b = u"cafe\u0301", .equal = true},
      // The common head ends in the base letter the mark composes with.
      {.name = "a mark joining the common head",
       .a = head + u"e\u0301" + tail,
       .b = head + u"\u00e9" + tail,
       .equal = true},
      {.name = "a mark after the common head",
       .a = head + u"e\u0301x" + tail,
       .b = head + u"ex" + tail,
       .equal = false},
      // The common tail begins with a mark that belongs to a different base in each text.
      {.name = "a common mark on different bases",
       .a = head + u"e\u0301" + tail,
       .b = head + u"a\u0301" + tail,
       .equal = false},
      {.name = "two marks in either order",
       .a = head + u"a\u0323\u0301" + tail,
       .b = head + u"a\u0301\u0323" + tail,
       .equal = true},
      {.name = "a Hangul syllable and its jamo",
       .a = head + u"\uAC00" + tail,
       .b = head + u"\u1100\u1161" + tail,
       .equal = true},
      {.name = "a letter typed in the middle",
       .a = head + u"word" + tail,
       .b = head + u"words" + tail,
       .equal = false},
      {.name = "a non-BMP letter each",
       .a = head + u"\U0001F600" + tail,
       .b = head + u"\U0001F601" + tail,
       .equal = false},
      {.name = "differing at the first unit",
       .a = u"e\u0301" + tail,
       .b = u"\u00e9" + tail,
       .equal = true},
      {.name = "differing at the last unit",
       .a = head + u"e",
       .b = head + u"e\u0301",
       .equal = false},
  };
}

TEST(CanonicallyEqual, answersAsACompareOfTheWholeNormalisedTexts) {
  const CanonicallyEqual same;
  for (const Case& test : equivalenceCases()) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(same(test.a, test.b), test.equal);
    EXPECT_EQ(same(test.b, test.a), test.equal);
    EXPECT_EQ(kf::textEqual(test.a, test.b), test.equal) << "the table itself is wrong";
  }
}

// Ends the caller knows the texts share only spare reading them: any ends within the longest
// shared ones lead to those and to the answer of the whole comparison.
TEST(CanonicallyEqual, knownEndsNeverChangeTheAnswer) {
  for (const Case& test : equivalenceCases()) {
    SCOPED_TRACE(test.name);
    for (const auto& [a, b] : {std::pair(test.a, test.b), std::pair(test.b, test.a)}) {
      const CommonEnds longest = CanonicallyEqual::commonEnds(a, b, {});
      for (const std::size_t head : {std::size_t{0}, longest.head / 2, longest.head}) {
        for (const std::size_t tail : {std::size_t{0}, longest.tail / 2, longest.tail}) {
          const CommonEnds known{.head = head, .tail = tail};
          EXPECT_EQ(CanonicallyEqual::commonEnds(a, b, known), longest) << head << " " << tail;
          EXPECT_EQ(CanonicallyEqual::equivalentBeyond(a, b, known), test.equal)
              << head << " " << tail;
        }
      }
      // Ends a text shares with itself, beyond either length.
      EXPECT_EQ(CanonicallyEqual::equivalentBeyond(a, a, CommonEnds::all()), true);
    }
  }
}

// The common head and tail of a long note are found by blocks that grow and shrink: a single
// differing unit is found wherever it lies, near a block's edge or deep inside, from either end.
TEST(CanonicallyEqual, findsOneDifferenceAtAnyDistanceFromEitherEnd) {
  const std::size_t length = 9000;
  const kf::Text plain(length, u'a');
  const CanonicallyEqual same;
  for (const std::size_t at :
       {0, 1, 63, 64, 65, 127, 128, 129, 191, 1000, 4095, 4096, 4097, 8999}) {
    SCOPED_TRACE(at);
    kf::Text changed = plain;
    changed[at] = u'b';
    EXPECT_FALSE(same(plain, changed));
    EXPECT_FALSE(same(changed, plain));
    // A letter spelled decomposed is the same text, whatever it stands next to.
    kf::Text composed = plain;
    composed[at] = u'\u00e9';
    kf::Text decomposed = plain;
    decomposed.replace(at, 1, u"e\u0301");
    EXPECT_TRUE(same(composed, decomposed));
    EXPECT_TRUE(same(decomposed, composed));
    // And a mark is a difference of its own.
    kf::Text marked = plain;
    marked.insert(at + 1, u"\u0301");
    EXPECT_FALSE(same(plain, marked));
  }
}

// `text` as a spliced shared text of several runs: its middle third spliced back into a text
// where it was something else.
kf::SharedText splicedInto(const kf::Text& text) {
  const std::size_t from = text.size() / 3;
  const std::size_t to = 2 * text.size() / 3;
  const kf::SharedText other = text.substr(0, from) + u"#####" + text.substr(to);
  return kf::SharedText::spliced(other, from, from + 5, text.substr(from, to - from));
}

// Shared texts are compared by their runs, without being read whole, and answer as their flat
// copies do: spliced from other texts, or one spliced from the other as an edit makes it.
TEST(CanonicallyEqual, splicedTextsAnswerAsTheirFlatCopies) {
  for (const Case& test : equivalenceCases()) {
    SCOPED_TRACE(test.name);
    std::size_t head = 0;
    const std::size_t shorter = std::min(test.a.size(), test.b.size());
    while (head < shorter && test.a[head] == test.b[head]) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head &&
           test.a[test.a.size() - 1 - tail] == test.b[test.b.size() - 1 - tail]) {
      ++tail;
    }
    const kf::SharedText a = splicedInto(test.a);
    const kf::SharedText edited = kf::SharedText::spliced(
        a, head, test.a.size() - tail, test.b.substr(head, test.b.size() - tail - head));
    const uint64_t flattenedBefore = kf::SharedText::flattenings();
    for (const auto& [x, y] :
         {std::pair(a, edited), std::pair(edited, a), std::pair(a, splicedInto(test.b)),
          std::pair(kf::SharedText(test.a), edited)}) {
      const CommonEnds longest = CanonicallyEqual::commonEnds(x.substr(), y.substr(), {});
      EXPECT_EQ(CanonicallyEqual::commonEnds(x, y, {}), longest);
      EXPECT_EQ(CanonicallyEqual::commonEnds(x, y, {longest.head / 2, longest.tail / 2}), longest);
      EXPECT_EQ(CanonicallyEqual::equivalentBeyond(x, y, {}), test.equal);
      EXPECT_EQ(CanonicallyEqual{}(x, y), test.equal);
    }
    EXPECT_EQ(kf::SharedText::flattenings(), flattenedBefore);
  }
}

// A text property told the ends an edit kept compares only what lies between them, and
// notifies as for the whole texts.
TEST(TextProperty, notifiesForASplicedTextAsForItsFlatCopy) {
  const kf::Text note = kf::Text(500, u'a') + u"\ncafe\u0301\n" + kf::Text(500, u'z');
  TextProperty property;
  int changes = 0;
  property.changed().connect([&] { ++changes; });
  property.set(kf::SharedText(note));
  ASSERT_EQ(changes, 1);
  // The "a" of "cafe", two units before its "e" and the mark after it.
  const std::size_t at = 502;
  struct Edit {
    const char* name;
    std::size_t from;
    std::size_t to;
    kf::Text inserted;
    bool notifies;
  };
  for (const Edit& edit : {
           Edit{.name = "a letter", .from = at, .to = at, .inserted = u"x", .notifies = true},
           Edit{.name = "the letter taken back",
           .from = at,
           .to = at + 1,
           .inserted = u"",
           .notifies = true},
           Edit{.name = "the same units",
           .from = at,
           .to = at + 1,
           .inserted = u"a",
           .notifies = false},
           Edit{.name = "composed in place",
           .from = at + 2,
           .to = at + 4,
           .inserted = u"\u00e9",
           .notifies = false},
       }) {
    SCOPED_TRACE(edit.name);
    const kf::SharedText before = property.shared();
    const kf::SharedText after = kf::SharedText::spliced(before, edit.from, edit.to, edit.inserted);
    const int changesBefore = changes;
    EXPECT_EQ(property.set(after, {edit.from, before.size() - edit.to}), edit.notifies);
    EXPECT_EQ(changes - changesBefore, edit.notifies ? 1 : 0);
    EXPECT_TRUE(property.shared().sharesWith(after));
  }
}

}  // namespace
}  // namespace kestrow::editor
