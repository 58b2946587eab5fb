/*
 * Checks normalization and the comparisons built on canonical equivalence, first with tables of
 * chosen cases and then with random texts. The tables fix the answers for equality, order, prefix,
 * suffix, containment and literal search. The last test computes its answers from the composed
 * forms instead, using ICU's string comparison and the grapheme boundary query, so a comparison
 * that takes a shortcut and leaves the definition shows up there. Those answers rest on kf::nfc,
 * which the first table checks.
 */
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"

namespace {

using kf::Range;
using kf::Text;

TEST(Normalization, composesAndDecomposes) {
  struct Case {
    Text text;
    Text nfc;
    Text nfd;
  };
  // The Hangul row follows the arithmetic of the syllable block: the first lead and first vowel
  // give U+AC00, and the first trailing consonant adds 1, hence U+AC01. U+212B appears in neither
  // of its two forms, because it is only another code for U+00C5 and composition does not bring it
  // back.
  const Case cases[] = {
      {.text = u"plain", .nfc = u"plain", .nfd = u"plain"},
      {.text = u"Cre\u0300me", .nfc = u"Cr\u00E8me", .nfd = u"Cre\u0300me"},
      {.text = u"Cr\u00E8me", .nfc = u"Cr\u00E8me", .nfd = u"Cre\u0300me"},
      // Marks are put in canonical order; the acute, not blocked by the cedilla, composes.
      {.text = u"a\u0301\u0327", .nfc = u"\u00E1\u0327", .nfd = u"a\u0327\u0301"},
      {.text = u"\u1100\u1161\u11A8", .nfc = u"\uAC01", .nfd = u"\u1100\u1161\u11A8"},
      {.text = u"\u212B", .nfc = u"\u00C5", .nfd = u"A\u030A"},  // Angstrom sign
      {.text = u"x\U0001F600e\u0301", .nfc = u"x\U0001F600\u00E9", .nfd = u"x\U0001F600e\u0301"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(kf::nfc(c.text), c.nfc);
    EXPECT_EQ(kf::nfd(c.text), c.nfd);
    // A text is in composed form exactly when composing changes nothing, so the row needs no
    // column of its own: "plain" must give true, and "Cre" with a separate grave accent false.
    EXPECT_EQ(kf::isNfc(c.text), c.text == c.nfc);
  }
}

TEST(TextEqual, comparesUnderCanonicalEquivalence) {
  struct Case {
    Text a, b;
    bool equal;
  };
  const Case cases[] = {
      {.a = u"e\u0301", .b = u"\u00E9", .equal = true},
      {.a = u"caf\u00E9", .b = u"cafe\u0301", .equal = true},
      {.a = u"\u212B", .b = u"\u00C5", .equal = true},
      {.a = u"a\u0301\u0327", .b = u"a\u0327\u0301", .equal = true},
      {.a = u"e", .b = u"\u00E9", .equal = false},
      {.a = u"abc", .b = u"ABC", .equal = false},
      {.a = u"\uFB01", .b = u"fi", .equal = false},  // compatibility is not canonical
      {.a = u"", .b = u"", .equal = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
    EXPECT_EQ(kf::textEqual(c.a, c.b), c.equal);
    // Both orders are asked because the two arguments may be spelled differently, and a comparison
    // that composes or looks ahead on one side only would pass in one direction and not the other.
    EXPECT_EQ(kf::textEqual(c.b, c.a), c.equal);
    // textCompare has to return zero for exactly the pairs textEqual accepts; otherwise sorting
    // and equality would disagree about which texts are the same.
    EXPECT_EQ(kf::textCompare(c.a, c.b) == 0, c.equal);
  }
}

TEST(TextLess, ordersByScalarsOfTheComposedForms) {
  // Each text sorts strictly before the next.
  const std::vector<Text> ordered = {
      u"",
      u"Zebra",
      u"apple",
      u"apple pie",
      u"applesauce",
      u"cafe",
      u"caf\u00E9",    // U+00E9 after "e"
      u"cafe\u0301s",  // "cafés" composes to U+00E9 + "s": after "café"
      u"\uE000",
      u"\uFFFD",
      u"\U0001F600",  // UTF-16 unit order would put this before U+E000
  };
  // Eleven texts give ten neighbouring pairs. Writing the bound as i + 1 < size keeps the unsigned
  // arithmetic from wrapping if the list is ever emptied.
  for (size_t i = 0; i + 1 < ordered.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(ordered[i]));
    EXPECT_TRUE(kf::textLess(ordered[i], ordered[i + 1]));
    EXPECT_FALSE(kf::textLess(ordered[i + 1], ordered[i]));
    EXPECT_LT(kf::textCompare(ordered[i], ordered[i + 1]), 0);
    EXPECT_GT(kf::textCompare(ordered[i + 1], ordered[i]), 0);
  }
  // Two spellings of one text must each be not less than the other, as a strict weak ordering
  // requires; sorted containers then treat them as one key.
  EXPECT_FALSE(kf::textLess(u"e\u0301", u"\u00E9"));
  EXPECT_FALSE(kf::textLess(u"\u00E9", u"e\u0301"));
}

TEST(TextCompare, prefixSuffixAndContainmentEndOnCharacterBoundaries) {
  struct Case {
    Text text, part;
    bool prefix, suffix, contained;
  };
  // Matching units are not enough: a match has to begin and end between characters. In "a\r\nb"
  // the units of "a\r" match at 0, but the match ends at offset 2, between CR and LF, which form
  // one character, so all three answers are false. An emoji followed by its skin tone modifier is
  // refused in the same way.
  const Case cases[] = {
      {.text = u"e\u0301", .part = u"e", .prefix = false, .suffix = false, .contained = false},
      {.text = u"\u00E9t\u00E9",
       .part = u"e\u0301",
       .prefix = true,
       .suffix = true,
       .contained = true},
      {.text = u"cafe\u0301 noir",
       .part = u"caf\u00E9",
       .prefix = true,
       .suffix = false,
       .contained = true},
      {.text = u"a\r\nb", .part = u"a\r", .prefix = false, .suffix = false, .contained = false},
      {.text = u"a\r\nb", .part = u"\nb", .prefix = false, .suffix = false, .contained = false},
      {.text = u"x\U0001F44D\U0001F3FD",
       .part = u"\U0001F44D",
       .prefix = false,
       .suffix = false,
       .contained = false},
      {.text = u"one two", .part = u"o", .prefix = true, .suffix = true, .contained = true},
      {.text = u"one two", .part = u"One", .prefix = false, .suffix = false, .contained = false},
      {.text = u"abc", .part = u"", .prefix = true, .suffix = true, .contained = true},
      {.text = u"", .part = u"a", .prefix = false, .suffix = false, .contained = false},
      // The first occurrence is cut by a mark; a later one is whole.
      {.text = u"ae\u0301 ae", .part = u"ae", .prefix = false, .suffix = true, .contained = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " / " + testing::PrintToString(c.part));
    EXPECT_EQ(kf::hasPrefix(c.text, c.part), c.prefix);
    EXPECT_EQ(kf::hasSuffix(c.text, c.part), c.suffix);
    EXPECT_EQ(kf::contains(c.text, c.part), c.contained);
  }
}

TEST(TextCompare, prefixBeginningWithAnotherUnitMayStillComposeToIt) {
  // The first units differ in every case: only when neither side can compose or reorder
  // around its first character does that settle the answer.
  struct Case {
    Text text, part;
    bool prefix;
  };
  // The row with U+AC01 shows why decomposed units cannot decide: U+1100 U+1161 does begin its
  // decomposition, but composes to U+AC00, another syllable, so the answer is false.
  const Case cases[] = {
      {.text = u"e\u0301t\u00E9", .part = u"\u00E9", .prefix = true},
      {.text = u"\u00E9t\u00E9", .part = u"e\u0301", .prefix = true},
      {.text = u"A\u030Angstr\u00F6m", .part = u"\u00C5", .prefix = true},
      {.text = u"\u1100\u1161x", .part = u"\uAC00", .prefix = true},
      {.text = u"\uAC00x", .part = u"\u1100\u1161", .prefix = true},
      {.text = u"\uAC01", .part = u"\u1100\u1161", .prefix = false},
      {.text = u"\u00E9", .part = u"e", .prefix = false},
      {.text = u"e", .part = u"\u00E9", .prefix = false},
      {.text = u"abc", .part = u"b", .prefix = false},
      {.text = u"a", .part = u"bc", .prefix = false},
      {.text = u"Zo\u00EB", .part = u"zo", .prefix = false},
      {.text = u"\u4EAC\u90FD", .part = u"\u90FD", .prefix = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " / " + testing::PrintToString(c.part));
    EXPECT_EQ(kf::hasPrefix(c.text, c.part), c.prefix);
    // The answer is the one the composed forms give.
    EXPECT_EQ(kf::hasPrefix(kf::nfc(c.text), kf::nfc(c.part)), c.prefix);
  }
}

TEST(TextCompare, findsLiteralUnits) {
  struct Case {
    Text text, term;
    int64_t from;
    Range found;
  };
  // Offsets count UTF-16 units. From 2 the search passes over the match at 1 and finds the one at
  // 4; from 5 a single unit is left, too short for "bc". A default Range means not found, and an
  // empty term or a start past the end gives it too, whereas contains accepts an empty part.
  const Case cases[] = {
      {.text = u"abcabc", .term = u"bc", .from = 0, .found = {1, 2}},
      {.text = u"abcabc", .term = u"bc", .from = 2, .found = {4, 2}},
      {.text = u"abcabc", .term = u"bc", .from = 5, .found = {}},
      {.text = u"e\u0301", .term = u"e", .from = 0, .found = {0, 1}},   // no boundaries
      {.text = u"\u00E9", .term = u"e\u0301", .from = 0, .found = {}},  // no normalisation
      {.text = u"abc", .term = u"", .from = 0, .found = {}},
      {.text = u"abc", .term = u"a", .from = 9, .found = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " / " + testing::PrintToString(c.term));
    EXPECT_EQ(kf::findLiteral(c.text, c.term, c.from), c.found);
  }
}

// The comparisons against their definitions on the composed forms, over texts that meet at every
// kind of place: plain units, composing marks before and after a difference, precomposed letters,
// Hangul jamo and syllables, CR LF, a prepended mark, emoji with modifiers, joiners and lone
// surrogates. Pairs share random common parts so that the first difference falls anywhere.
TEST(TextCompare, agreesWithTheComposedFormsOverMixedTexts) {
  // U+0344 decomposes into two marks and is not composed again, and "=" joins with U+0338 into a
  // single sign, so pieces change or merge depending on their neighbours. The lone surrogate is
  // built from its unit because a string literal may not name one.
  const std::vector<Text> pieces = {
      u"a",          u"b",
      u"e",          u"A",
      u"\r",         u"\n",
      u" ",          u"\u00E9",
      u"\u00C5",     u"\u0301",
      u"\u0327",     u"\u030A",
      u"\u0344",     u"\u212B",
      u"\u1100",     u"\u1161",
      u"\u11A8",     u"\uAC00",
      u"\u0600",     u"\u200D",
      u"\u00A9",     Text(1, char16_t(0xD800)),
      u"\uFFFD",     u"\uE000",
      u"\U0001F600", u"\U0001F44D",
      u"\U0001F3FD", u"\u0338",
      u"=",
  };
  // The seed is fixed and the standard defines the sequence of mt19937, so a failing round comes
  // back on each run. Taking remainders keeps that true across standard libraries, which the
  // distributions do not promise.
  std::mt19937 random(20261229);
  const auto randomText = [&](std::size_t most) {
    Text text;
    // Gives 0 to `most` pieces, so empty texts occur as well.
    const std::size_t count = random() % (most + 1);
    for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    return text;
  };
  const auto composedCompare = [](const Text& a, const Text& b) {
    const Text x = kf::nfc(a);
    const Text y = kf::nfc(b);
    // The last argument asks for code point order. By units, U+1F600 starts with 0xD83D and would
    // sort before U+E000.
    const int32_t result = u_strCompare(x.data(), static_cast<int32_t>(x.size()), y.data(),
                                        static_cast<int32_t>(y.size()), true);
    // Only the sign of either comparison has a meaning, so both results are reduced to -1, 0 or 1
    // before they are compared.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
  };
  const auto composedPrefix = [](const Text& text, const Text& prefix) {
    if (prefix.empty()) return true;
    const Text x = kf::nfc(text);
    const Text y = kf::nfc(prefix);
    // starts_with looks at units alone. For "a\r\n" and "a\r" it holds, and only the boundary
    // query at offset 2 turns the prefix down.
    return x.starts_with(y) && kf::isGraphemeBoundary(x, static_cast<int64_t>(y.size()));
  };
  for (int round = 0; round < 40000; ++round) {
    const Text common = randomText(3);
    const Text a = common + randomText(3);
    // Independent texts would seldom be prefixes of each other, so each fourth round extends a.
    // When nothing is added the two are equal, and when a mark is added it may join the last
    // letter of a, so that a is no longer a prefix.
    const Text b = round % 4 == 0 ? a + randomText(2) : common + randomText(3);
    SCOPED_TRACE(testing::PrintToString(a) + " vs " + testing::PrintToString(b));
    const int order = composedCompare(a, b);
    const int compared = kf::textCompare(a, b);
    // ASSERT ends the test at the first disagreement; with EXPECT one wrong rule could print
    // thousands of failures.
    ASSERT_EQ(compared < 0 ? -1 : (compared > 0 ? 1 : 0), order);
    ASSERT_EQ(kf::textLess(a, b), order < 0);
    ASSERT_EQ(kf::textEqual(a, b), order == 0);
    ASSERT_EQ(kf::hasPrefix(a, b), composedPrefix(a, b));
    // Asked both ways because in the rounds where b extends a, a is the candidate prefix.
    ASSERT_EQ(kf::hasPrefix(b, a), composedPrefix(b, a));
  }
}

}  // namespace
