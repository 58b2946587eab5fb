#include <algorithm>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "platform/base/CaseFold.h"
#include "platform/base/CaseFoldSearch.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Unicode.h"

namespace {

using kf::Range;
using kf::Text;

TEST(CaseMapping, eachMappingKeepsItsOwnRules) {
  struct Case {
    Text text;
    Text lowerDefault, upperDefault, lowerPosix, foldCasePosix;
  };
  const Case cases[] = {
      {.text = u"Hello World",
       .lowerDefault = u"hello world",
       .upperDefault = u"HELLO WORLD",
       .lowerPosix = u"hello world",
       .foldCasePosix = u"hello world"},
      // Only the POSIX lower-casing applies the final-sigma context.
      {.text = u"\u039F\u0394\u039F\u03A3 \u03A3",
       .lowerDefault = u"\u03BF\u03B4\u03BF\u03C3 \u03C3",
       .upperDefault = u"\u039F\u0394\u039F\u03A3 \u03A3",
       .lowerPosix = u"\u03BF\u03B4\u03BF\u03C2 \u03C3",
       .foldCasePosix = u"\u03BF\u03B4\u03BF\u03C3 \u03C3"},
      // Capital I with dot never becomes a dotless i, nor I a dotless one.
      {.text = u"\u0130stanbul I",
       .lowerDefault = u"i\u0307stanbul i",
       .upperDefault = u"\u0130STANBUL I",
       .lowerPosix = u"i\u0307stanbul i",
       .foldCasePosix = u"i\u0307stanbul i"},
      {.text = u"Stra\u00DFe",
       .lowerDefault = u"stra\u00DFe",
       .upperDefault = u"STRASSE",
       .lowerPosix = u"stra\u00DFe",
       .foldCasePosix = u"strasse"},
      {.text = u"Cr\u00E8me Br\u00FBl\u00E9e \uFF21",
       .lowerDefault = u"cr\u00E8me br\u00FBl\u00E9e \uFF41",
       .upperDefault = u"CR\u00C8ME BR\u00DBL\u00C9E \uFF21",
       .lowerPosix = u"cr\u00E8me br\u00FBl\u00E9e \uFF41",
       .foldCasePosix = u"cr\u00E8me br\u00FBl\u00E9e \uFF41"},
      {.text = u"\uFB00 \U00010400",  // ligature ff, Deseret capital long I
       .lowerDefault = u"\uFB00 \U00010428",
       .upperDefault = u"FF \U00010400",
       .lowerPosix = u"\uFB00 \U00010428",
       .foldCasePosix = u"ff \U00010428"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(kf::lowerDefault(c.text), c.lowerDefault);
    EXPECT_EQ(kf::upperDefault(c.text), c.upperDefault);
    EXPECT_EQ(kf::lowerPosix(c.text), c.lowerPosix);
    EXPECT_EQ(kf::foldCasePosix(c.text), c.foldCasePosix);
  }
}

TEST(CaseMapping, mappingsIgnoreTheUserLocale) {
  const kf::ScopedCurrentLocale turkish("tr_TR");
  EXPECT_EQ(kf::lowerDefault(u"I\u0130"), u"ii\u0307");
  EXPECT_EQ(kf::lowerPosix(u"I\u0130"), u"ii\u0307");
  EXPECT_EQ(kf::upperDefault(u"i"), u"I");
  EXPECT_EQ(kf::foldWordsKey(u"\u0130stanbul"), u"istanbul");
}

TEST(Fold, foldsWordsAndStripsDiacritics) {
  struct Case {
    Text text;
    Text stripped, wordsKey, ciDi;
  };
  const Case cases[] = {
      {.text = u"Cr\u00E8me Br\u00FBl\u00E9e",
       .stripped = u"Creme Brulee",
       .wordsKey = u"creme brulee",
       .ciDi = u"creme brulee"},
      {.text = u"Cre\u0300me", .stripped = u"Creme", .wordsKey = u"creme", .ciDi = u"creme"},
      {.text = u"\u0130stanbul",
       .stripped = u"Istanbul",
       .wordsKey = u"istanbul",
       .ciDi = u"istanbul"},
      {.text = u"\u039F\u0394\u039F\u03A3",
       .stripped = u"\u039F\u0394\u039F\u03A3",
       .wordsKey = u"\u03BF\u03B4\u03BF\u03C3",
       .ciDi = u"\u03BF\u03B4\u03BF\u03C3"},
      {.text = u"\u03BF\u03B4\u03BF\u03C2",
       .stripped = u"\u03BF\u03B4\u03BF\u03C2",
       .wordsKey = u"\u03BF\u03B4\u03BF\u03C3",
       .ciDi = u"\u03BF\u03B4\u03BF\u03C3"},
      {.text = u"\u03BF\u03B4\u03CC\u03C2",
       .stripped = u"\u03BF\u03B4\u03BF\u03C2",
       .wordsKey = u"\u03BF\u03B4\u03BF\u03C3",
       .ciDi = u"\u03BF\u03B4\u03BF\u03C3"},
      // No marks to drop: stroke letters stay.
      {.text = u"\u00D8 \u0142",
       .stripped = u"\u00D8 \u0142",
       .wordsKey = u"\u00F8 \u0142",
       .ciDi = u"\u00F8 \u0142"},
      // Nothing would remain: the input is kept.
      {.text = u"\u0301\u0308",
       .stripped = u"\u0301\u0308",
       .wordsKey = u"\u0301\u0308",
       .ciDi = u"\u0301\u0308"},
      {.text = u"Stra\u00DFe",
       .stripped = u"Stra\u00DFe",
       .wordsKey = u"stra\u00DFe",
       .ciDi = u"strasse"},
      {.text = u"don't A+B",
       .stripped = u"don't A+B",
       .wordsKey = u"don't a+b",
       .ciDi = u"don't a+b"},
      // Spacing marks (Mc) are not dropped.
      {.text = u"\u0915\u093E",
       .stripped = u"\u0915\u093E",
       .wordsKey = u"\u0915\u093E",
       .ciDi = u"\u0915\u093E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(kf::stripDiacritics(c.text), c.stripped);
    EXPECT_EQ(kf::foldWordsKey(c.text), c.wordsKey);
    EXPECT_EQ(kf::foldCiDi(c.text), c.ciDi);
  }
}

TEST(FindCi, findsCaseInsensitiveMatchesInTheOriginalText) {
  struct Case {
    Text text, term;
    std::vector<Range> matches;
  };
  const Case cases[] = {
      {.text = u"ABcab", .term = u"ab", .matches = {{0, 2}, {3, 2}}},
      {.text = u"aaaa", .term = u"aa", .matches = {{0, 2}, {2, 2}}},
      {.text = u"aaa", .term = u"aa", .matches = {{0, 2}}},
      {.text = u"abc", .term = u"", .matches = {}},
      {.text = u"", .term = u"a", .matches = {}},
      // Full folding: one sharp s matches two s and the other way round.
      {.text = u"Stra\u00DFe", .term = u"SS", .matches = {{4, 1}}},
      {.text = u"STRASSE", .term = u"\u00DF", .matches = {{4, 2}}},
      {.text = u"\u00DF", .term = u"s", .matches = {}},
      // Term characters need not line up with text characters, only the match's ends.
      {.text = u"\u00DF\u00DF", .term = u"s\u00DFs", .matches = {{0, 2}}},
      // Canonical equivalence, but no diacritic folding.
      {.text = u"Cafe\u0301 caf\u00E9", .term = u"CAF\u00C9", .matches = {{0, 5}, {6, 4}}},
      {.text = u"cafe\u0301", .term = u"cafe", .matches = {}},
      {.text = u"caf\u00E9", .term = u"cafe", .matches = {}},
      {.text = u"\u039F\u0394\u039F\u03A3", .term = u"\u03BF\u03C2", .matches = {{2, 2}}},
      {.text = u"a\r\nb", .term = u"\n", .matches = {}},
      {.text = u"a\r\nb\r\n", .term = u"\r\n", .matches = {{1, 2}, {4, 2}}},
      {.text = u"x\U0001F44D\U0001F3FDy", .term = u"\U0001F44D", .matches = {}},
      {.text = u"\u0130I", .term = u"i", .matches = {{1, 1}}},
      {.text = u"\U00010400\U00010428", .term = u"\U00010428", .matches = {{0, 2}, {2, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " / " + testing::PrintToString(c.term));
    EXPECT_EQ(kf::findAllCi(c.text, c.term), c.matches);
    EXPECT_EQ(kf::findCi(c.text, c.term), c.matches.empty() ? Range{} : c.matches.front());
  }
}

TEST(FindCi, searchesFromAnOffset) {
  EXPECT_EQ(kf::findCi(u"abcABC", u"abc", 1), (Range{3, 3}));
  EXPECT_EQ(kf::findCi(u"\u00E9t\u00E9 \u00C9T\u00C9", u"\u00E9", 1), (Range{2, 1}));
  EXPECT_EQ(kf::findCi(u"abc", u"c", 3), Range{});
  EXPECT_EQ(kf::findCi(u"abc", u"c", 4), Range{});
  EXPECT_EQ(kf::findCi(u"abc", u"a", -1), Range{});
}

TEST(LocalizedCiContains, usesTheUserLocaleForDottedAndDotlessI) {
  struct Case {
    const char* locale;
    Text text, term;
    bool contained;
  };
  const Case cases[] = {
      {.locale = "en_US",
       .text = u"Cr\u00E8me Br\u00FBl\u00E9e",
       .term = u"CR\u00C8ME",
       .contained = true},
      {.locale = "en_US", .text = u"Cr\u00E8me", .term = u"creme", .contained = false},
      {.locale = "en_US", .text = u"Hello", .term = u"", .contained = false},
      {.locale = "en_US", .text = u"Stra\u00DFe", .term = u"strasse", .contained = true},
      {.locale = "en_US",
       .text = u"D\u0130YARBAKIR",
       .term = u"diyarbak\u0131r",
       .contained = false},
      {.locale = "tr_TR",
       .text = u"D\u0130YARBAKIR",
       .term = u"diyarbak\u0131r",
       .contained = true},
      {.locale = "az", .text = u"I", .term = u"\u0131", .contained = true},
      {.locale = "tr", .text = u"I", .term = u"i", .contained = false},
      {.locale = "tr", .text = u"e\u0301", .term = u"e", .contained = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << testing::PrintToString(c.text) << " / "
                                    << testing::PrintToString(c.term));
    const kf::ScopedCurrentLocale locale(c.locale);
    EXPECT_EQ(kf::localizedCiContains(c.text, c.term), c.contained);
  }
}

// Outside the Turkic locales an ASCII text and term are compared without folding copies;
// containment must still be exactly "findAllCi finds a match", CR-LF pairs included.
TEST(LocalizedCiContains, asciiContainmentAgreesWithTheFoldedSearch) {
  const kf::ScopedCurrentLocale english("en_US");
  const Text alphabet = u"aAbB\r\n\u00E9";
  std::mt19937 random(11);
  const auto pick = [&](size_t length, size_t letters) {
    Text out;
    for (size_t i = 0; i < length; ++i) out.push_back(alphabet[random() % letters]);
    return out;
  };
  for (int round = 0; round < 3000; ++round) {
    // Mostly ASCII; every tenth pair may hold an accented letter, which takes the folded route.
    const size_t letters = round % 10 == 0 ? alphabet.size() : alphabet.size() - 1;
    const Text text = pick(random() % 9, letters);
    const Text term = pick(random() % 4, letters);
    SCOPED_TRACE(testing::PrintToString(text) + " / " + testing::PrintToString(term));
    EXPECT_EQ(kf::localizedCiContains(text, term), !kf::findAllCi(text, term).empty());
  }
}

// A text folded once and searched for many terms answers as a fresh search for each would:
// ASCII and other texts, terms of the other kind, folds that change lengths (sharp s, the
// dotted capital I), decomposed accents, CR-LF pairs and astral characters.
TEST(FoldedSearchText, findsWhatFindAllCiFindsForEveryTerm) {
  const std::vector<Text> pieces = {u"a", u"A",      u"s",       u"S",      u"\u00DF",     u"\r\n",
                                    u" ", u"\u00E9", u"e\u0301", u"\u0130", u"\U0001F600", u"i"};
  std::mt19937 random(12);
  const auto pick = [&](size_t count, size_t kinds) {
    Text out;
    for (size_t i = 0; i < count; ++i) out += pieces[random() % kinds];
    return out;
  };
  for (int round = 0; round < 2000; ++round) {
    // Every other text is ASCII, so that both routes meet terms of both kinds.
    const Text text = pick(random() % 10, round % 2 == 0 ? 7 : pieces.size());
    const kf::FoldedSearchText searched(text);
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(Text(searched.folded()), kf::searchFoldedForm(text));
    for (int k = 0; k < 6; ++k) {
      const Text term = pick(random() % 4, k % 2 == 0 ? 7 : pieces.size());
      EXPECT_EQ(searched.findAll(term), kf::findAllCi(text, term)) << testing::PrintToString(term);
    }
  }
}

// A search text made from another by splicing in replacements folds and searches as one folded
// afresh: replacements of every length at the start, the end and side by side, in texts and
// with replacements that hold marks, joiners, flags, CR-LF pairs, sharp s and the dotted capital
// I, where a splice edge may join characters (and the splice must then decline). Plain pieces
// are common so that most splices go through.
TEST(FoldedSearchText, splicedFoldsAsTheWholeTextWould) {
  const std::vector<Text> pieces = {
      u"a",          u"A",      u"s",          u" ",
      u"Ab",         u"\u00DF", u"\r",         u"\n",
      u"\r\n",       u"\u00E9", u"e",          u"\u0301",
      u"\u0130",     u"\u200D", u"\U0001F600", u"\U0001F1E9\U0001F1EA",
      u"\U0001F1E9", u"I"};
  std::mt19937 random(14);
  const auto pick = [&](size_t count) {
    Text out;
    for (size_t i = 0; i < count; ++i) {
      out += pieces[random() % 3 == 0 ? random() % pieces.size() : random() % 5];
    }
    return out;
  };
  int splicedAsciiText = 0;
  int splicedOtherText = 0;
  for (int round = 0; round < 4000; ++round) {
    const Text text = pick(random() % 12);
    const Text term = pick(1 + random() % 2);
    const Text replacement = pick(random() % 3);
    const kf::FoldedSearchText before(text);
    const std::vector<Range> found = before.findAll(term);
    Text rewritten = text;
    for (auto match = found.rbegin(); match != found.rend(); ++match) {
      rewritten.replace(size_t(match->location), size_t(match->length), replacement);
    }
    SCOPED_TRACE(testing::PrintToString(text) + " / " + testing::PrintToString(term) + " / " +
                 testing::PrintToString(replacement));
    const auto splice = before.spliced(rewritten, found, replacement);
    if (!splice) continue;
    (kf::searchFoldedForm(text) == text ? splicedAsciiText : splicedOtherText) += 1;
    const kf::FoldedSearchText fresh(rewritten);
    ASSERT_EQ(Text(splice->text.folded()), Text(fresh.folded()));
    ASSERT_EQ(splice->foldedReplacements.size(), found.size());
    const Text foldedReplacement = kf::searchFoldedForm(replacement);
    for (const Range range : splice->foldedReplacements) {
      EXPECT_EQ(Text(splice->text.folded().substr(size_t(range.location), size_t(range.length))),
                foldedReplacement);
    }
    for (int k = 0; k < 8; ++k) {
      const Text probe = pick(1 + random() % 3);
      EXPECT_EQ(splice->text.findAll(probe), fresh.findAll(probe)) << testing::PrintToString(probe);
      // A term whose folded form is not in the text finds nothing; an ASCII one is told exactly.
      const bool held = Text(fresh.folded()).find(kf::searchFoldedForm(probe)) != Text::npos;
      if (std::all_of(probe.begin(), probe.end(), [](char16_t unit) { return unit < 0x80; })) {
        EXPECT_EQ(splice->text.mayFind(probe), held && !probe.empty())
            << testing::PrintToString(probe);
      }
      if (!splice->text.mayFind(probe)) {
        EXPECT_TRUE(fresh.findAll(probe).empty()) << testing::PrintToString(probe);
      }
    }
  }
  EXPECT_GT(splicedAsciiText, 100);
  EXPECT_GT(splicedOtherText, 100);
}

// One search text spliced in place rewrite after rewrite, as a chain of replacements rewrites one
// item, folds and searches at each step as the text folded afresh, and gives the ranges the
// copying splice gives; a splice it declines leaves it searching the text before.
TEST(FoldedSearchText, splicedInPlaceAlongAChainOfRewrites) {
  const std::vector<Text> pieces = {u"a",  u"B",      u"s",         u" ",      u"ab",
                                    u"\r", u"\r\n",   u"\u00E9",    u"\u0301", u"\u00DF",
                                    u"I",  u"\u0130", u"\U0001F600"};
  std::mt19937 random(15);
  const auto pick = [&](size_t count) {
    Text out;
    for (size_t i = 0; i < count; ++i) {
      out += pieces[random() % 3 == 0 ? random() % pieces.size() : random() % 5];
    }
    return out;
  };
  int inPlace = 0;
  int declined = 0;
  for (int chain = 0; chain < 300; ++chain) {
    // Every text of the chain stays alive: the search text borrows the one it searches.
    std::deque<Text> texts{pick(1 + random() % 12)};
    kf::FoldedSearchText searched(texts.back());
    for (int step = 0; step < 8; ++step) {
      const Text term = pick(1 + random() % 2);
      const Text replacement = pick(random() % 3);
      const std::vector<Range> found = searched.findAll(term);
      Text rewritten = texts.back();
      for (auto match = found.rbegin(); match != found.rend(); ++match) {
        rewritten.replace(size_t(match->location), size_t(match->length), replacement);
      }
      SCOPED_TRACE(testing::PrintToString(texts.back()) + " / " + testing::PrintToString(term) +
                   " / " + testing::PrintToString(replacement));
      const Text folded(searched.folded());
      const auto copied = searched.spliced(rewritten, found, replacement);
      texts.push_back(std::move(rewritten));
      const std::optional<std::vector<Range>> ranges =
          searched.splice(texts.back(), found, replacement);
      ASSERT_EQ(ranges.has_value(), copied.has_value());
      if (!ranges) {
        ++declined;
        EXPECT_EQ(Text(searched.folded()), folded);
        searched = kf::FoldedSearchText(texts.back());
        continue;
      }
      ++inPlace;
      EXPECT_EQ(*ranges, copied->foldedReplacements);
      const kf::FoldedSearchText fresh(texts.back());
      ASSERT_EQ(Text(searched.folded()), Text(fresh.folded()));
      for (int k = 0; k < 4; ++k) {
        const Text probe = pick(1 + random() % 3);
        EXPECT_EQ(searched.findAll(probe), fresh.findAll(probe)) << testing::PrintToString(probe);
      }
    }
  }
  EXPECT_GT(inPlace, 500);
  EXPECT_GT(declined, 20);
}

// A splice is refused, not guessed, where characters would join across its edges or the ranges
// given do not describe the new text.
TEST(FoldedSearchText, splicedDeclinesWhatItCannotProve) {
  struct Case {
    const char* name;
    Text text;
    std::vector<Range> replaced;
    Text replacement;
  };
  const Case cases[] = {
      {.name = "a mark after the replacement",
       .text = u"xa\u0301",
       .replaced = {{.location = 1, .length = 1}},
       .replacement = u"\u00E9"},
      {.name = "a mark opening the replacement",
       .text = u"\u00E9ab",
       .replaced = {{.location = 1, .length = 1}},
       .replacement = u"\u0301"},
      {.name = "CR before an LF replacement",
       .text = u"\u00E9\rab",
       .replaced = {{.location = 2, .length = 1}},
       .replacement = u"\n"},
      {.name = "a range inside a character",
       .text = u"\u00E9e\u0301",
       .replaced = {{.location = 1, .length = 1}},
       .replacement = u"x"},
      {.name = "overlapping ranges",
       .text = u"\u00E9abc",
       .replaced = {{.location = 1, .length = 2}, {.location = 2, .length = 1}},
       .replacement = u"x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kf::FoldedSearchText before(c.text);
    Text rewritten = c.text;
    int64_t shift = 0;
    for (const Range range : c.replaced) {
      if (range.location + shift < 0 || range.end() + shift > std::ssize(rewritten)) break;
      rewritten.replace(size_t(range.location + shift), size_t(range.length), c.replacement);
      shift += std::ssize(c.replacement) - range.length;
    }
    EXPECT_FALSE(before.spliced(rewritten, c.replaced, c.replacement).has_value());
  }
  // A new text of another length than the ranges describe.
  const kf::FoldedSearchText before(u"\u00E9ab");
  EXPECT_FALSE(before.spliced(u"\u00E9xyb", std::vector<Range>{{.location = 1, .length = 1}}, u"x")
                   .has_value());
}

// The search fold of a text is the fold of each of its characters on its own, whether the
// character stands in a run of ASCII (folded in bulk), ends the text, or meets a mark, CR-LF,
// an accented letter, a dotted capital I or an emoji.
TEST(SearchFoldedForm, foldsEveryCharacterOnItsOwn) {
  const std::vector<Text> pieces = {u"a",      u"B",      u"I",          u"\r\n",   u"\r",
                                    u"\n",     u" ",      u"\u00C9",     u"\u0301", u"\u0130",
                                    u"\u00DF", u"\u03A3", u"\U0001F600", u"xY"};
  std::mt19937 random(13);
  for (int round = 0; round < 3000; ++round) {
    Text text;
    const auto count = random() % 10;
    for (size_t k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    SCOPED_TRACE(testing::PrintToString(text));
    Text expected;
    for (const kf::Range character : kf::graphemeRanges(text)) {
      expected += kf::searchFoldedForm(
          Text(text.substr(size_t(character.location), size_t(character.length))));
    }
    EXPECT_EQ(kf::searchFoldedForm(text), expected);
    const kf::FoldedSearchText searched(text);
    EXPECT_EQ(Text(searched.folded()), expected);
    // A match starts and ends between characters: never inside CR-LF or before a mark.
    for (const Text term : {u"\n", u"\r", u"a", u"i", u"e", u"b "}) {
      for (const kf::Range match : searched.findAll(term)) {
        EXPECT_TRUE(kf::isGraphemeBoundary(text, match.location)) << testing::PrintToString(term);
        EXPECT_TRUE(kf::isGraphemeBoundary(text, match.end())) << testing::PrintToString(term);
      }
    }
  }
}

TEST(LocalizedCompare, ordersCaseInsensitivelyInTheUserLocale) {
  const kf::ScopedCurrentLocale english("en_US");
  EXPECT_EQ(kf::localizedCiCompare(u"apple", u"APPLE"), 0);
  EXPECT_LT(kf::localizedCiCompare(u"apple", u"Banana"), 0);
  EXPECT_LT(kf::localizedCiCompare(u"apple", u"Zebra"), 0);
  EXPECT_NE(kf::localizedCiCompare(u"resume", u"r\u00E9sum\u00E9"), 0);
  EXPECT_EQ(kf::localizedCiCompare(u"r\u00E9sum\u00E9", u"RE\u0301SUME\u0301"), 0);
  EXPECT_LT(kf::localizedCiCompare(u"file10", u"file2"), 0);

  {
    const kf::ScopedCurrentLocale swedish("sv_SE");
    EXPECT_GT(kf::localizedCiCompare(u"\u00E4pple", u"zebra"), 0);  // ä sorts after z
  }
  EXPECT_LT(kf::localizedCiCompare(u"\u00E4pple", u"zebra"), 0);
}

TEST(LocalizedCompare, standardOrderComparesDigitRunsAndIsTotal) {
  const kf::ScopedCurrentLocale english("en_US");
  std::vector<Text> names = {u"file10", u"File2", u"file2", u"file1", u"Alpha", u"alpha 3"};
  std::sort(names.begin(), names.end(),
            [](const Text& a, const Text& b) { return kf::localizedStandardCompare(a, b) < 0; });
  const std::vector<Text> expected = {u"Alpha", u"alpha 3", u"file1",
                                      u"File2", u"file2",   u"file10"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(kf::localizedStandardCompare(u"e\u0301", u"\u00E9"), 0);
}

TEST(CiEqual, foldsCaseWithoutLocaleOrDiacritics) {
  struct Case {
    Text a, b;
    bool equal;
  };
  const Case cases[] = {
      {.a = u"Hello", .b = u"hELLO", .equal = true},
      {.a = u"Stra\u00DFe", .b = u"STRASSE", .equal = true},
      {.a = u"\u00E9", .b = u"E\u0301", .equal = true},
      {.a = u"e", .b = u"\u00E9", .equal = false},
      {.a = u"\u03BF\u03B4\u03BF\u03C2", .b = u"\u039F\u0394\u039F\u03A3", .equal = true},
      {.a = u"a", .b = u"ab", .equal = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
    EXPECT_EQ(kf::ciEqual(c.a, c.b), c.equal);
  }
}

TEST(Capitalized, titleCasesWordsByTheScalarRule) {
  struct Case {
    Text text, capitalized;
  };
  const Case cases[] = {
      {.text = u"writeTo", .capitalized = u"Writeto"},
      {.text = u"footnote-definition", .capitalized = u"Footnote-Definition"},
      {.text = u"don't stop", .capitalized = u"Don't Stop"},
      {.text = u"HELLO wORLD", .capitalized = u"Hello World"},
      {.text = u"john.smith", .capitalized = u"John.smith"},  // "." is case-ignorable
      {.text = u"1st place", .capitalized = u"1St Place"},
      {.text = u"\u00E9lan vital", .capitalized = u"\u00C9lan Vital"},
      {.text = u"e\u0301COLE", .capitalized = u"E\u0301cole"},
      {.text = u"\u00DFa", .capitalized = u"Ssa"},
      {.text = u"\u01C6emal", .capitalized = u"\u01C5emal"},  // dž takes its title case
      {.text = u"\u039F\u0394\u039F\u03A3", .capitalized = u"\u039F\u03B4\u03BF\u03C3"},
      {.text = u"", .capitalized = u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(kf::capitalized(c.text), c.capitalized);
  }
}

TEST(Capitalized, localizedVariantFollowsTheUserLocale) {
  {
    const kf::ScopedCurrentLocale english("en_US");
    EXPECT_EQ(kf::localizedCapitalized(u"hello wORLD"), u"Hello World");
    EXPECT_EQ(kf::localizedCapitalized(u"istanbul"), u"Istanbul");
  }
  {
    const kf::ScopedCurrentLocale turkish("tr_TR");
    EXPECT_EQ(kf::localizedCapitalized(u"istanbul"), u"\u0130stanbul");
  }
  {
    const kf::ScopedCurrentLocale dutch("nl_NL");
    EXPECT_EQ(kf::localizedCapitalized(u"ijsland"), u"IJsland");
  }
}

}  // namespace

namespace {

// A term ruled out by `mayFind` is one `findAll` finds nowhere, and so one findCi finds nowhere:
// texts of folds that change length or spelling (sharp s, long s, the Kelvin sign, the fi
// ligature, the dotted capital I, decomposed accents, final sigma) against ASCII terms and others.
TEST(FoldedSearchText, aTermMayFindRulesOutFindsNothingAnywhere) {
  const std::vector<Text> textPieces = {u"s",      u"S",      u"k",         u"i",      u"f",
                                        u"e",      u" ",      u"\r\n",      u"\u00DF", u"\u017F",
                                        u"\u212A", u"\uFB01", u"\u0130",    u"\u0301", u"\u03A3",
                                        u"\u03C2", u"\u1E9E", u"\U0001F600"};
  const std::vector<Text> termPieces = {u"s",  u"S",  u"k",      u"K",      u"i",
                                        u"fi", u"e",  u"ss",     u"\u00DF", u"\u03C3",
                                        u" ",  u"\r", u"\u0307", u"\u212A", u"\u017F"};
  std::mt19937 random(3901);
  for (int round = 0; round < 4000; ++round) {
    Text text;
    for (int k = int(random() % 8); k > 0; --k) text += textPieces[random() % textPieces.size()];
    const kf::FoldedSearchText searched(text);
    for (int t = 0; t < 6; ++t) {
      Text term;
      for (int k = 1 + int(random() % 3); k > 0; --k) {
        term += termPieces[random() % termPieces.size()];
      }
      const std::vector<kf::Range> all = kf::findAllCi(text, term);
      EXPECT_EQ(searched.findAll(term), all)
          << testing::PrintToString(text) << " / " << testing::PrintToString(term);
      EXPECT_EQ(kf::findCi(text, term).location != kf::notFound, !all.empty())
          << testing::PrintToString(text) << " / " << testing::PrintToString(term);
      if (!searched.mayFind(term)) {
        EXPECT_TRUE(all.empty()) << testing::PrintToString(text) << " / "
                                 << testing::PrintToString(term);
      }
    }
  }
}

}  // namespace
