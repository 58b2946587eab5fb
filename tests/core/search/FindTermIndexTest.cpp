#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FindReplaceFixtures.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/search/DisplayDerivationCache.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FindTermIndex.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CaseFoldSearch.h"

namespace kestrow::search {
namespace {

using markup::FindDirective;
using markup::ItemType;
using testing::defaultSettings;
using testing::findDirective;
using testing::reachingBits;

std::vector<uint32_t> positions(std::initializer_list<uint32_t> list) { return list; }

TEST(FindTermIndex, namesTheTermsWhoseFoldedFormOccurs) {
  struct Case {
    const char* name;
    std::vector<kf::Text> terms;
    kf::Text text;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"case does not matter",
       {u"Milk", u"bread", u"EGGS"},
       u"buy MILK and eggs",
       positions({0, 2})},
      {"terms inside and overlapping each other",
       {u"he", u"she", u"his", u"hers"},
       u"ushers",
       positions({0, 1, 3})},
      {"a term that is a suffix of a longer one's prefix",
       {u"abcd", u"bc"},
       u"abce",
       positions({1})},
      {"repeated and equal terms each named once",
       {u"aa", u"aa", u"a"},
       u"aaaa",
       positions({0, 1, 2})},
      {"empty terms are never named", {u"", u"x"}, u"x", positions({1})},
      {"sharp s folds to ss both ways", {u"strasse", u"Straße"}, u"STRASSE", positions({0, 1})},
      {"composed and decomposed accents meet", {u"caf\u00e9"}, u"CAFE\u0301!", positions({0})},
      {"final sigma folds with sigma",
       {u"\u039f\u0394\u039f\u03a3"},
       u"\u03bf\u03b4\u03bf\u03c2",
       positions({0})},
      {"astral characters", {u"\U0001F600x"}, u"a\U0001F600X", positions({0})},
      {"no term occurs", {u"tea", u"coffee"}, u"water", positions({})},
      {"an empty text names nothing", {u"a"}, u"", positions({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FindTermIndex index(c.terms);
    EXPECT_EQ(index.size(), c.terms.size());
    EXPECT_EQ(index.candidates(c.text), c.expected);
  }
}

// Up to `maxPieces` pieces of `alphabet`, each drawn at random.
kf::Text piecedText(const std::vector<kf::Text>& alphabet, int maxPieces, std::mt19937& random) {
  kf::Text text;
  const int pieces = std::uniform_int_distribution<int>(0, maxPieces)(random);
  for (int k = 0; k < pieces; ++k) {
    text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
  }
  return text;
}

// `mayHoldAnyOf` for a few sets of positions (none, all, one, a random half; in one word or in
// words to spare): for an ASCII text exactly whether a named position is in the set, and for
// any other text true at least whenever one is. `named` are the positions whose folded term
// occurs.
void expectMayHoldExactlyForAscii(const FindTermIndex& index, kf::TextView text,
                                  const std::vector<uint32_t>& named, std::mt19937& random) {
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 128; });
  const auto expectHolds = [&](bool answer, bool inSet) {
    if (ascii) {
      EXPECT_EQ(answer, inSet) << kf::toUtf8(text);
    } else if (inSet) {
      EXPECT_TRUE(answer) << kf::toUtf8(text);
    }
  };
  const std::size_t words = (index.size() + 63) / 64 + random() % 2;
  std::vector<std::vector<uint64_t>> sets = {std::vector<uint64_t>(words, 0),
                                             std::vector<uint64_t>(words, ~uint64_t{0})};
  std::vector<uint64_t> half(words, 0);
  for (uint64_t& word : half) word = random() | uint64_t{random()} << 32;
  sets.push_back(half);
  if (index.size() > 0) {
    std::vector<uint64_t> one(words, 0);
    const std::size_t position = random() % index.size();
    one[position / 64] |= uint64_t{1} << (position % 64);
    sets.push_back(one);
  }
  for (const std::vector<uint64_t>& set : sets) {
    const bool inSet = std::any_of(named.begin(), named.end(), [&](uint32_t position) {
      return (set[position / 64] >> (position % 64) & 1U) != 0;
    });
    expectHolds(index.mayHoldAnyOf(text, set), inSet);
  }
  // A position past the words counts as named: with no words at all, any named term is held.
  expectHolds(index.mayHoldAnyOf(text, {}), !named.empty());
}

// A term is found wherever it lies in a text, and not when its position is left out or another
// term is the only one named, nor when one of its units is missing; a unit past ASCII anywhere
// is taken to hold every term.
TEST(FindTermIndex, mayHoldAnyOfFindsATermAnywhereInALongText) {
  const std::vector<kf::Text> terms = {u"needle", u"ab", u"x"};
  const FindTermIndex index(terms);
  const std::vector<uint64_t> needleOnly = {uint64_t{1} << 0};
  const std::vector<uint64_t> others = {uint64_t{1} << 1 | uint64_t{1} << 2};
  for (const std::size_t length : {6, 7, 12, 13, 40, 41}) {
    for (std::size_t at = 0; at + 6 <= length; ++at) {
      SCOPED_TRACE(::testing::Message() << "length " << length << ", at " << at);
      kf::Text text(length, u'-');
      text.replace(at, 6, u"NeeDle");
      EXPECT_TRUE(index.mayHoldAnyOf(text, needleOnly));
      EXPECT_FALSE(index.mayHoldAnyOf(text, others));
      // One unit short of the term, cut at its middle.
      kf::Text cut = text;
      cut[at + 3] = u'-';
      EXPECT_FALSE(index.mayHoldAnyOf(cut, needleOnly));
      kf::Text accented = cut;
      accented[(at + length / 2) % length] = u'\u00e9';
      EXPECT_TRUE(index.mayHoldAnyOf(accented, others));
    }
  }
}

// Against the definition on random texts over a small alphabet (so that terms overlap and
// repeat often): exactly the terms whose folded form is a substring of the folded text, and so
// every term findCi finds. When every term holds one piece (as every clause-as-text reading
// holds " @ "), texts without it are ruled out before the automaton, ASCII ones before folding.
TEST(FindTermIndex, agreesWithSubstringSearchOnRandomTexts) {
  std::vector<kf::Text> alphabet = {u"a",      u"B",       u"b", u"\u00df", u"s",      u"S",
                                    u"\u00e9", u"e\u0301", u" ", u"\r\n",   u"\u0130", u"i"};
  std::mt19937 random(78);
  const auto randomText = [&](int maxPieces) { return piecedText(alphabet, maxPieces, random); };
  const std::vector<kf::Text> sharedPieces = {u"", u"@", u" @ ", u"\u00c9", u"S", u"\r\n"};
  for (const kf::Text& shared : sharedPieces) {
    SCOPED_TRACE(kf::toUtf8(shared));
    if (!shared.empty()) alphabet.push_back(shared);
    for (int round = 0; round < 300; ++round) {
      std::vector<kf::Text> terms;
      const int count = std::uniform_int_distribution<int>(1, 12)(random);
      for (int k = 0; k < count; ++k) {
        terms.push_back(shared.empty() ? randomText(4) : randomText(2) + shared + randomText(2));
      }
      const kf::Text text = randomText(20);
      const FindTermIndex index(terms);
      const kf::Text foldedText = kf::searchFoldedForm(text);
      std::vector<uint32_t> expected;
      for (std::size_t k = 0; k < terms.size(); ++k) {
        const kf::Text foldedTerm = kf::searchFoldedForm(terms[k]);
        if (!foldedTerm.empty() && foldedText.find(foldedTerm) != kf::Text::npos) {
          expected.push_back(static_cast<uint32_t>(k));
        }
      }
      const std::vector<uint32_t> named = index.candidates(text);
      ASSERT_EQ(named, expected) << "round " << round;
      ASSERT_EQ(index.candidatesInFolded(foldedText), expected) << "round " << round;
      // The same terms kept by folded form, stepped through in position order.
      const FindTermIndex::Found found = index.foundInFolded(foldedText);
      std::vector<uint32_t> stepped;
      for (auto at = index.firstFrom(found, 0); at; at = index.firstFrom(found, *at + 1)) {
        stepped.push_back(*at);
      }
      ASSERT_EQ(stepped, expected) << "round " << round;
      const std::set<uint32_t> namedSet(named.begin(), named.end());
      for (std::size_t k = 0; k < terms.size(); ++k) {
        if (!kf::findAllCi(text, terms[k]).empty()) {
          EXPECT_TRUE(namedSet.contains(static_cast<uint32_t>(k))) << "round " << round;
        }
      }
      expectMayHoldExactlyForAscii(index, text, expected, random);
    }
    if (!shared.empty()) alphabet.pop_back();
  }
}

// With units to skip, `mayHoldAnyOf` reads the text with all of them taken out: over ASCII
// texts it is true exactly where a term occurs there (folded), and so true for every text made
// by taking out only some of them; a term that holds a skipped unit makes it true whatever the
// text.
TEST(FindTermIndex, mayHoldAnyOfReadsTheTextWithoutTheSkippedUnits) {
  const std::vector<kf::Text> alphabet = {u"a", u"B", u"b", u"s", u" ", u"*", u"`", u"**"};
  const std::vector<kf::Text> termAlphabet = {u"a", u"b", u"S", u" "};
  std::mt19937 random(4041);
  const auto without = [](kf::TextView text, const std::vector<bool>& kept) {
    kf::Text left;
    for (std::size_t k = 0; k < text.size(); ++k) {
      if ((text[k] != u'*' && text[k] != u'`') || kept[k]) left += text[k];
    }
    return left;
  };
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    std::vector<kf::Text> terms;
    const int count = std::uniform_int_distribution<int>(1, 4)(random);
    for (int k = 0; k < count; ++k) terms.push_back(piecedText(termAlphabet, 3, random));
    const bool termHoldsMarker = round % 7 == 0;
    if (termHoldsMarker) terms.push_back(round % 2 == 0 ? u"a*" : u"`");
    const FindTermIndex index(terms);
    const kf::Text text = piecedText(alphabet, 12, random);
    const auto occursIn = [&](kf::TextView shown) {
      const kf::Text folded = kf::searchFoldedForm(shown);
      return std::any_of(terms.begin(), terms.end(), [&](const kf::Text& term) {
        const kf::Text form = kf::searchFoldedForm(term);
        return !form.empty() && folded.find(form) != kf::Text::npos;
      });
    };
    const bool answer = index.mayHoldAnyOf(text, {}, u"*`");
    if (termHoldsMarker) {
      EXPECT_TRUE(answer) << kf::toUtf8(text);
      continue;
    }
    EXPECT_EQ(answer, occursIn(without(text, std::vector<bool>(text.size(), false))))
        << kf::toUtf8(text);
    std::vector<bool> kept(text.size());
    for (std::size_t k = 0; k < kept.size(); ++k) kept[k] = random() % 2 == 0;
    if (occursIn(without(text, kept))) {
      EXPECT_TRUE(answer) << kf::toUtf8(text);
    }
    // Nothing skipped: the plain walk.
    EXPECT_EQ(index.mayHoldAnyOf(text, {}, u""), index.mayHoldAnyOf(text, {}));
  }
}

// The ASCII table names a state in 16 bits: an index of exactly as many states as that holds has
// the table, one more state has none, and both name what the folded substring definition names.
// Every string of 15 units over two letters makes a trie of 2^16 - 1 states with the root; each
// term of 16 units adds one.
TEST(FindTermIndex, namesAlikeAtTheAsciiTablesLastState) {
  std::vector<kf::Text> terms;
  for (uint32_t bits = 0; bits < (1U << 15); ++bits) {
    kf::Text term;
    for (int unit = 0; unit < 15; ++unit) term += (bits >> unit & 1) != 0 ? u'b' : u'a';
    terms.push_back(std::move(term));
  }
  terms.push_back(kf::Text(16, u'a'));
  std::mt19937 random(16);
  for (const bool oneMore : {false, true}) {
    SCOPED_TRACE(oneMore ? "one state more" : "the last state");
    std::vector<kf::Text> indexed = terms;
    if (oneMore) indexed.push_back(u"b" + kf::Text(15, u'a'));
    const FindTermIndex index(indexed);
    EXPECT_EQ(index.hasAsciiTable(), !oneMore);
    for (int round = 0; round < 3; ++round) {
      kf::Text text;
      for (int unit = 0; unit < 40; ++unit) text += u"abB"[random() % 3];
      if (round == 0) text.replace(5, 16, kf::Text(16, u'a'));
      const kf::Text folded = kf::searchFoldedForm(text);
      std::vector<uint32_t> expected;
      for (std::size_t k = 0; k < indexed.size(); ++k) {
        if (folded.find(indexed[k]) != kf::Text::npos) expected.push_back(uint32_t(k));
      }
      EXPECT_EQ(index.candidates(text), expected) << kf::toUtf8(text);
    }
  }
}

// An index whose states are too many for the ASCII transition table reads every unit through
// its edges and failure links, and must name exactly what an index with the table names: the
// same terms (overlapping ones over a small alphabet with folding traps) behind many filler
// words, against the folded substring definition, with a filler word in each text too, and the
// same again for the names kept across a change.
TEST(FindTermIndex, namesAlikeWithAndWithoutTheAsciiTable) {
  const std::vector<kf::Text> alphabet = {u"a", u"B", u"b",      u"\u00df", u"s",
                                          u"S", u" ", u"\u00e9", u"\u0130", u"i"};
  std::mt19937 random(81);
  std::vector<kf::Text> fillers;
  for (int k = 0; k < 3000; ++k) {
    kf::Text word;
    for (int unit = 0; unit < 10; ++unit) word += char16_t(u'c' + random() % 20);
    fillers.push_back(std::move(word));
  }
  for (int round = 0; round < 100; ++round) {
    std::vector<kf::Text> terms;
    const int count = std::uniform_int_distribution<int>(1, 12)(random);
    for (int k = 0; k < count; ++k) terms.push_back(piecedText(alphabet, 4, random));
    std::vector<kf::Text> withFillers = terms;
    withFillers.insert(withFillers.end(), fillers.begin(), fillers.end());
    const FindTermIndex small(terms);
    const FindTermIndex large(withFillers);
    ASSERT_FALSE(large.hasAsciiTable());
    kf::Text text = piecedText(alphabet, 20, random);
    text.insert(std::uniform_int_distribution<std::size_t>(0, text.size())(random),
                fillers[random() % fillers.size()]);
    const kf::Text foldedText = kf::searchFoldedForm(text);
    std::vector<uint32_t> expected;
    for (std::size_t k = 0; k < withFillers.size(); ++k) {
      const kf::Text foldedTerm = kf::searchFoldedForm(withFillers[k]);
      if (!foldedTerm.empty() && foldedText.find(foldedTerm) != kf::Text::npos) {
        expected.push_back(static_cast<uint32_t>(k));
      }
    }
    std::vector<uint32_t> expectedSmall;
    std::copy_if(expected.begin(), expected.end(), std::back_inserter(expectedSmall),
                 [&](uint32_t k) { return k < terms.size(); });
    const auto stepped = [](const FindTermIndex& index, const FindTermIndex::Found& found) {
      std::vector<uint32_t> positions;
      for (auto at = index.firstFrom(found, 0); at; at = index.firstFrom(found, *at + 1)) {
        positions.push_back(*at);
      }
      return positions;
    };
    for (const FindTermIndex* index : {&small, &large}) {
      SCOPED_TRACE(::testing::Message()
                   << "round " << round << (index == &small ? ", small" : ", large"));
      const std::vector<uint32_t>& want = index == &small ? expectedSmall : expected;
      EXPECT_EQ(index->candidates(text), want);
      EXPECT_EQ(stepped(*index, index->foundInFolded(foldedText)), want);
      expectMayHoldExactlyForAscii(*index, text, want, random);
      // Named from the text with its middle third left out, then told of the change.
      const std::size_t cut = foldedText.size() / 3;
      const kf::Text before = foldedText.substr(0, cut) + foldedText.substr(2 * cut);
      const kf::Range changed{.location = int64_t(cut), .length = int64_t(cut)};
      const auto after = index->foundAfterChange(index->foundInFolded(before), foldedText,
                                                 std::span<const kf::Range>(&changed, 1));
      const std::vector<uint32_t> kept = stepped(*index, after);
      for (const uint32_t position : want) {
        EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), position)) << position;
      }
    }
  }
}

// Names kept across a change of the text: every term of the changed text is named (those that
// lie in it untouched, those the change wrote, and those across a seam, one as long as the
// longest term), and nothing is named that neither text holds. Changes come at the ends, side by
// side, as deletions and as insertions.
TEST(FindTermIndex, foundAfterChangeNamesEveryTermOfTheChangedText) {
  const std::vector<kf::Text> alphabet = {u"a", u"b", u"ab", u" ", u"\u00e9", u"S", u"\u00df"};
  std::mt19937 random(79);
  const auto randomText = [&](int maxPieces) { return piecedText(alphabet, maxPieces, random); };
  const auto stepped = [](const FindTermIndex& index, const FindTermIndex::Found& found) {
    std::vector<uint32_t> positions;
    for (auto at = index.firstFrom(found, 0); at; at = index.firstFrom(found, *at + 1)) {
      positions.push_back(*at);
    }
    return positions;
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<kf::Text> terms;
    const int count = std::uniform_int_distribution<int>(1, 8)(random);
    for (int k = 0; k < count; ++k) terms.push_back(randomText(5));
    const FindTermIndex index(terms);
    const kf::Text before = kf::searchFoldedForm(randomText(12));
    // Up to three changes, left to right, each replacing a stretch by new units.
    kf::Text after;
    std::vector<kf::Range> changed;
    std::size_t from = 0;
    const int changes = std::uniform_int_distribution<int>(0, 3)(random);
    for (int k = 0; k < changes && from <= before.size(); ++k) {
      const std::size_t start =
          std::uniform_int_distribution<std::size_t>(from, before.size())(random);
      const std::size_t end =
          std::uniform_int_distribution<std::size_t>(start, before.size())(random);
      after += before.substr(from, start - from);
      const kf::Text written = kf::searchFoldedForm(randomText(3));
      changed.push_back({.location = std::ssize(after), .length = std::ssize(written)});
      after += written;
      from = end;
    }
    after += before.substr(std::min(from, before.size()));
    SCOPED_TRACE("round " + std::to_string(round) + ": " + kf::toUtf8(before) + " -> " +
                 kf::toUtf8(after));
    const std::vector<uint32_t> named =
        stepped(index, index.foundAfterChange(index.foundInFolded(before), after, changed));
    const std::vector<uint32_t> fresh = index.candidatesInFolded(after);
    EXPECT_TRUE(std::includes(named.begin(), named.end(), fresh.begin(), fresh.end()));
    const std::vector<uint32_t> old = index.candidatesInFolded(before);
    for (const uint32_t position : named) {
      EXPECT_TRUE(std::binary_search(old.begin(), old.end(), position) ||
                  std::binary_search(fresh.begin(), fresh.end(), position))
          << position;
    }
  }
}

// A term that ends where a change starts, or starts where it ends, is named after the change
// even when the names given had dropped it (as a search that found no match drops a term): whether
// it matches may turn on the unit across the edge, as a CR-LF pair does. So is a term across a
// change, with a long term in the index that makes the walk reach far on either side.
TEST(FindTermIndex, foundAfterChangeNamesTermsTouchingAChange) {
  const std::vector<kf::Text> terms = {u"ab", u"cd", u"b c", u"\r", u"\n", u"klmnopqrstuv"};
  const FindTermIndex index(terms);
  struct Case {
    const char* name;
    kf::Text after;
    std::vector<kf::Range> changed;
    std::vector<uint32_t> named;
  };
  const std::vector<Case> cases = {
      {"ending at the change", u"xxabz", {{.location = 4, .length = 1}}, {0}},
      {"starting after the change", u"zcdxx", {{.location = 0, .length = 1}}, {1}},
      {"starting after a deletion", u"xxcdxx", {{.location = 2, .length = 0}}, {1}},
      {"across a deletion", u"xxabxx", {{.location = 3, .length = 0}}, {0}},
      {"across the change", u"xab cdx", {{.location = 3, .length = 1}}, {0, 1, 2}},
      {"CR before the change", u"x\r\nx", {{.location = 2, .length = 1}}, {3, 4}},
      {"a later change alone",
       u"ab cd",
       {{.location = 0, .length = 0}, {.location = 4, .length = 1}},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FindTermIndex::Found named = index.foundAfterChange({}, c.after, c.changed);
    for (const uint32_t position : c.named) {
      EXPECT_EQ(index.firstFrom(named, position), position);
    }
  }
}

// Long chains over sentences with accents, marks, emoji, flags and CR-LF pairs, as notes with
// names in them hold: the indexed engine keeps the folding of such an item across its rewrites
// wherever a rewrite's edges are plain, and refolds it where they are not (a replacement that
// opens with a mark, one written next to an emoji or a CR-LF pair). Either way it must agree
// with the plain engine.
TEST(FindTermIndex, indexedResolveEqualsThePlainEngineOverLongChainsWithAccents) {
  const std::vector<kf::Text> words = {u"cache", u"Jos\u00e9", u"merge", u"Zo\u00eb", u"TIMER"};
  const std::vector<kf::Text> pieces = {
      u"The ",      u" slow. ",     u", ",    u" and ",      u"\u0141ukasz ",
      u"Th\u1ea3o", u"e\u0301",     u"\r\n",  u"\U0001F44D", u"\U0001F1E9\U0001F1EA",
      u"\u200D",    u"Stra\u00dfe", u"\u0130"};
  const std::vector<kf::Text> replacements = {
      u"cache",   u"Jos\u00e9", u"merge",      u"Zo\u00eb", u"TIMER",     u"",
      u"\u0301x", u"ss",        u"\U0001F600", u"\n",       u"S\u00f8ren"};
  const std::vector<std::optional<ItemType>> types = {ItemType::task, ItemType::bullet,
                                                      ItemType::code, std::nullopt};
  std::mt19937 random(7802);
  const auto pick = [&](const auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
  };
  const auto settings = defaultSettings();
  for (int round = 0; round < 300; ++round) {
    kf::Text source;
    const int count = std::uniform_int_distribution<int>(1, 10)(random);
    for (int k = 0; k < count; ++k) source += random() % 2 == 0 ? pick(words) : pick(pieces);
    std::vector<FindDirective> directives;
    const int directiveCount = std::uniform_int_distribution<int>(1, 120)(random);
    for (int k = 0; k < directiveCount; ++k) {
      std::optional<kf::Text> replacement;
      if (random() % 10 < 7) replacement = random() % 4 == 0 ? pick(replacements) : pick(words);
      const kf::Text term = random() % 10 == 0 ? kf::Text(u"e") : pick(words);
      directives.push_back(
          findDirective(term, std::uniform_int_distribution<int>(4, 100)(random), replacement));
    }
    const FindReplaceEngine::ItemScope scope{.itemType = pick(types), .lineNumber = 3};
    const FindTermIndex index = FindTermIndex::ofDirectives(directives);
    const auto plain = FindReplaceEngine::resolveItem(source, scope, directives, settings);
    ASSERT_EQ(FindReplaceEngine::resolveItem(source, scope, directives, settings, index), plain)
        << "round " << round << ": " << kf::toUtf8(source);
  }
}

// The indexed engine against the plain one, directive list for directive list: items with
// formatting runs, embeds, links and folding traps; directives that highlight, replace (also with
// text a later term finds, or with nothing), skip the item by line or type, or cannot be baked.
TEST(FindTermIndex, indexedResolveEqualsThePlainEngine) {
  const std::vector<kf::Text> sourcePieces = {
      u"milk",        u" ",       u"**milk tea**", u"*tea*",         u"`code milk`",
      u"Stra\u00dfe", u"STRASSE", u"{= 2+3 kg}",   u"[[Milk Note]]", u"caf\u00e9",
      u"cafe\u0301",  u"tea",     u" and ",        u"\\*",           u"kg",
      u"***x***",     u"ss"};
  const std::vector<kf::Text> terms = {
      u"milk", u"tea",    u"milk tea", u"stra\u00dfe", u"ss",  u"kg",  u"caf\u00e9", u"x",
      u"and",  u"coffee", u"code",     u"e",           u"a t", u"k t", u"MILK NOTE", u""};
  const std::vector<std::optional<kf::Text>> replacements = {
      std::nullopt, std::nullopt, u"tea", u"coffee", u"", u"**bold**", u"milk and tea", u"x"};
  const std::vector<std::optional<ItemType>> types = {
      ItemType::task, ItemType::bullet, ItemType::escape, ItemType::code, std::nullopt};
  std::mt19937 random(7800);
  const auto pick = [&](const auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
  };
  auto settings = defaultSettings();
  for (int round = 0; round < 400; ++round) {
    kf::Text source;
    const int pieces = std::uniform_int_distribution<int>(1, 8)(random);
    for (int k = 0; k < pieces; ++k) source += pick(sourcePieces);
    std::vector<FindDirective> directives;
    const int count = std::uniform_int_distribution<int>(1, 10)(random);
    for (int k = 0; k < count; ++k) {
      FindDirective directive = findDirective(
          pick(terms), std::uniform_int_distribution<int>(0, 20)(random), pick(replacements));
      if (random() % 6 == 0) directive.targetType = ItemType::bullet;
      directives.push_back(std::move(directive));
    }
    const FindReplaceEngine::ItemScope scope{.itemType = pick(types), .lineNumber = 3};
    settings.inlineFormattingDisabled = random() % 8 == 0;
    const FindTermIndex index = FindTermIndex::ofDirectives(directives);
    const auto plain = FindReplaceEngine::resolveItem(source, scope, directives, settings);
    const auto indexed = FindReplaceEngine::resolveItem(source, scope, directives, settings, index);
    ASSERT_EQ(indexed, plain) << "round " << round << ": " << kf::toUtf8(source);
  }
}

// Long chains of directives over plain sentences, as a long note holds them: one small set of
// words, each replaced by another that later directives find again, so that most items are
// rewritten many times without a marker, span or non-ASCII unit in sight. Some pieces and
// replacements are not plain (markers, links, math, a table's embed, accents, sharp s, CR-LF,
// trailing blanks), so that an item leaves the plain text midway or never enters it.
TEST(FindTermIndex, indexedResolveEqualsThePlainEngineOverLongChains) {
  const std::vector<kf::Text> words = {u"cache", u"table", u"merge", u"Timer", u"LATENCY"};
  const std::vector<kf::Text> plainPieces = {u"The ", u" turned out slow. ", u", ", u" and ", u"ss",
                                             u"  "};
  const std::vector<kf::Text> otherPieces = {
      u"**bold**", u"*cache*", u"[[Cache Note]]", u"{= 2+3}", u"caf\u00e9", u"Stra\u00dfe",
      u"\r\n",     u"\\*",     u"e\u0301",        u"`code`",  u"\U0001F44D"};
  const std::vector<std::optional<kf::Text>> otherReplacements = {
      u"", u"**merge**", u"[[table]]", u"{= 1}", u"Stra\u00dfe", u"ca che", u"cachecache"};
  const std::vector<std::optional<ItemType>> types = {ItemType::task,   ItemType::bullet,
                                                      ItemType::escape, ItemType::code,
                                                      ItemType::table,  std::nullopt};
  std::mt19937 random(7801);
  const auto pick = [&](const auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
  };
  auto settings = defaultSettings();
  for (int round = 0; round < 300; ++round) {
    const bool onlyPlain = round % 4 < 2;
    kf::Text source;
    const int pieces = std::uniform_int_distribution<int>(1, 8)(random);
    for (int k = 0; k < pieces; ++k) {
      source += random() % 2 == 0                ? pick(words)
                : onlyPlain || random() % 4 != 0 ? pick(plainPieces)
                                                 : pick(otherPieces);
    }
    std::vector<FindDirective> directives;
    const int count = std::uniform_int_distribution<int>(1, 150)(random);
    for (int k = 0; k < count; ++k) {
      std::optional<kf::Text> replacement;
      const auto kind = random() % 10;
      if (kind < 6) replacement = pick(words);
      if (kind == 6 && !onlyPlain) replacement = pick(otherReplacements);
      const kf::Text term = random() % 12 == 0 ? kf::Text(u"ss") : pick(words);
      FindDirective directive =
          findDirective(term, std::uniform_int_distribution<int>(0, 100)(random), replacement);
      if (random() % 8 == 0) directive.targetType = ItemType::bullet;
      directives.push_back(std::move(directive));
    }
    const FindReplaceEngine::ItemScope scope{.itemType = pick(types), .lineNumber = 3};
    settings.inlineFormattingDisabled = random() % 8 == 0;
    const FindTermIndex index = FindTermIndex::ofDirectives(directives);
    const auto plain = FindReplaceEngine::resolveItem(source, scope, directives, settings);
    const auto indexed = FindReplaceEngine::resolveItem(source, scope, directives, settings, index);
    ASSERT_EQ(indexed, plain) << "round " << round << ": " << kf::toUtf8(source);
    // Told which directives reach the item, in words of 64 (a word more than needed on every
    // other round), the engine gives the same result again, whole or read for its display.
    std::vector<uint64_t> reaching((directives.size() + 63) / 64 + round % 2, 0);
    for (std::size_t k = 0; k < directives.size(); ++k) {
      if (FindReplaceEngine::directiveApplies(directives[k], scope)) {
        reaching[k / 64] |= uint64_t{1} << (k % 64);
      }
    }
    ASSERT_EQ(FindReplaceEngine::resolveItem(source, scope, directives, settings, index, reaching),
              plain)
        << "round " << round << ": " << kf::toUtf8(source);
    // Read for its display alone: the display text exactly where a directive matched.
    const std::optional<kf::Text> shown =
        plain.matchedDirectiveLines.empty() ? std::nullopt : std::optional(plain.displayText);
    ASSERT_EQ(
        FindReplaceEngine::resolveItemDisplay(source, scope, directives, settings, index, reaching),
        shown)
        << "round " << round << ": " << kf::toUtf8(source);
  }
}

// Which items are told to match nothing without resolving: only an ASCII source that shows as
// itself, or as itself with some emphasis and code markers taken out, and holds no reaching
// directive's term even with every marker taken out.
TEST(FindTermIndex, findsNothingOnlyInPlainAsciiTextsWithoutAReachingTerm) {
  struct Case {
    const char* name;
    kf::Text source;
    std::optional<ItemType> type = ItemType::task;
    bool inlineFormattingDisabled = false;
    bool smartTypography = false;
    bool expected = false;
  };
  // "milk" is found by a directive below the item, "tea" only by one above it (which reaches
  // nothing on line 3).
  const std::vector<FindDirective> directives = {findDirective(u"tea", 1, u"coffee"),
                                                 findDirective(u"milk", 9, u"cream")};
  const Case cases[] = {
      {.name = "no term at all", .source = u"buy bread", .expected = true},
      {.name = "a reaching term", .source = u"buy milk"},
      {.name = "a reaching term in capitals", .source = u"buy MILK"},
      {.name = "the term of a directive that does not reach", .source = u"tea", .expected = true},
      {.name = "an empty text", .source = u"", .expected = true},
      {.name = "markers, which the display leaves out", .source = u"buy *bread*", .expected = true},
      {.name = "code and unpaired markers", .source = u"`buy` **** * bread ` *x", .expected = true},
      {.name = "a reaching term split by markers", .source = u"buy mi*l*k"},
      {.name = "a reaching term split by code markers", .source = u"buy `mil`k"},
      {.name = "a reaching term next to markers", .source = u"buy **milk**"},
      {.name = "an escape", .source = u"buy \\*bread*"},
      {.name = "an embed", .source = u"buy {= 1} *bread*"},
      {.name = "markers under typography", .source = u"buy *bread*", .smartTypography = true},
      {.name = "a marker with formatting off",
       .source = u"buy *bread*",
       .inlineFormattingDisabled = true,
       .expected = true},
      {.name = "a marker in an escape item",
       .source = u"buy *bread*",
       .type = ItemType::escape,
       .expected = true},
      {.name = "a link", .source = u"see [[Bread]]"},
      {.name = "an accent: not ASCII", .source = u"caf\u00e9"},
      {.name = "typography that leaves the text as it is",
       .source = u"buy bread, then tea.",
       .smartTypography = true,
       .expected = true},
      {.name = "typography with formatting off",
       .source = u"buy *bread*",
       .inlineFormattingDisabled = true,
       .smartTypography = true,
       .expected = true},
      {.name = "typography changes the display: dashes",
       .source = u"buy--bread",
       .smartTypography = true},
      {.name = "typography changes the display: a quote",
       .source = u"don't buy",
       .smartTypography = true},
      {.name = "typography changes the display: blanks collapse",
       .source = u"buy  bread",
       .smartTypography = true},
      {.name = "typography changes the display: a trailing blank",
       .source = u"buy bread ",
       .smartTypography = true},
      {.name = "typography changes the display: a fraction",
       .source = u"1/2 bread",
       .smartTypography = true},
  };
  auto settings = defaultSettings();
  const FindTermIndex index = FindTermIndex::ofDirectives(directives);
  const FindReplaceEngine::ItemScope scope{.itemType = ItemType::task, .lineNumber = 3};
  const std::vector<uint64_t> reaching = reachingBits(directives, scope);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.inlineFormattingDisabled = c.inlineFormattingDisabled;
    settings.smartTypography = c.smartTypography;
    EXPECT_EQ(
        FindReplaceEngine::findsNothing(c.source, c.type, directives, settings, index, reaching),
        c.expected);
  }
  // Told of too few directives, or with an index of other directives, it never rules out.
  settings = defaultSettings();
  EXPECT_FALSE(FindReplaceEngine::findsNothing(u"bread", ItemType::task, directives, settings,
                                               index, std::span<const uint64_t>()));
  const FindTermIndex other = FindTermIndex::ofDirectives(std::span(directives).first(1));
  EXPECT_FALSE(FindReplaceEngine::findsNothing(u"bread", ItemType::task, directives, settings,
                                               other, reaching));
  // A term holding a marker may meet one the display keeps: such an index never rules a marked
  // text out, though it still rules out the plain one.
  const std::vector<FindDirective> marked = {findDirective(u"a*b", 9, std::nullopt)};
  const FindTermIndex markedIndex = FindTermIndex::ofDirectives(marked);
  const std::vector<uint64_t> markedReaching = reachingBits(marked, scope);
  EXPECT_FALSE(FindReplaceEngine::findsNothing(u"`a*b` *c*", ItemType::task, marked, settings,
                                               markedIndex, markedReaching));
  EXPECT_TRUE(FindReplaceEngine::findsNothing(u"a b c", ItemType::task, marked, settings,
                                              markedIndex, markedReaching));
}

// Wherever it rules an item out, the engine matches nothing there: random items of plain words,
// markers, spans, accents, CR-LF pairs and what typography rewrites, under random directives
// (some above the item, some for another type, some for what typography makes), with
// formatting and typography on and off. Plain items are kept common, so that the answer is yes
// often enough to matter.
TEST(FindTermIndex, findsNothingWhereTheEngineMatchesNothing) {
  const std::vector<kf::Text> plainPieces = {u"milk", u"Tea",   u" ",  u"bread", u"ss",
                                             u"a t",  u" and ", u"kg", u"\t"};
  const std::vector<kf::Text> otherPieces = {
      u"**milk**", u"*tea*", u"`code`", u"{= 2+3 kg}", u"[[Milk]]", u"Stra\u00dfe", u"\r\n",
      u"\\*",      u"*",     u"**",     u"***",        u"****",     u"`",           u"m*il*k",
      u"*t`e`a",   u"`*`",   u"\r*\n*", u"--",         u"...",      u"'",           u"\"",
      u"1/2",      u"3x4",   u"(c)",    u"->",         u"2-3",      u" - ",         u"  "};
  const std::vector<kf::Text> terms = {
      u"milk",   u"tea",      u"MILK TEA", u"stra\u00dfe", u"ss",     u"kg",
      u"code",   u"e",        u"a t",      u"coffee",      u"*",      u"k`",
      u"\u2014", u"\u2026",   u"\u2019",   u"\u00bd",      u"\u00d7", u"\u00a9",
      u"\u2192", u"2\u20133", u"a\u201c",  u"\u2212"};
  const std::vector<std::optional<kf::Text>> replacements = {std::nullopt, u"tea", u"", u"**b**"};
  const std::vector<std::optional<ItemType>> types = {ItemType::task, ItemType::bullet,
                                                      ItemType::escape, std::nullopt};
  std::mt19937 random(7803);
  const auto pick = [&](const auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
  };
  auto settings = defaultSettings();
  int ruledOut = 0;
  const int rounds = 2000;
  for (int round = 0; round < rounds; ++round) {
    kf::Text source;
    const int pieces = std::uniform_int_distribution<int>(0, 6)(random);
    for (int k = 0; k < pieces; ++k) {
      source += random() % 5 == 0 ? pick(otherPieces) : pick(plainPieces);
    }
    std::vector<FindDirective> directives;
    const int count = std::uniform_int_distribution<int>(1, 4)(random);
    for (int k = 0; k < count; ++k) {
      FindDirective directive = findDirective(
          pick(terms), std::uniform_int_distribution<int>(0, 10)(random), pick(replacements));
      if (random() % 5 == 0) directive.targetType = ItemType::bullet;
      directives.push_back(std::move(directive));
    }
    const FindReplaceEngine::ItemScope scope{.itemType = pick(types), .lineNumber = 3};
    settings.inlineFormattingDisabled = random() % 6 == 0;
    settings.smartTypography = random() % 3 == 0;
    const FindTermIndex index = FindTermIndex::ofDirectives(directives);
    const std::vector<uint64_t> reaching = reachingBits(directives, scope);
    if (!FindReplaceEngine::findsNothing(source, scope.itemType, directives, settings, index,
                                         reaching)) {
      continue;
    }
    ++ruledOut;
    const auto plain = FindReplaceEngine::resolveItem(source, scope, directives, settings);
    ASSERT_TRUE(plain.matchedDirectiveLines.empty())
        << "round " << round << ": " << kf::toUtf8(source);
    ASSERT_EQ(
        FindReplaceEngine::resolveItemDisplay(source, scope, directives, settings, index, reaching),
        std::nullopt)
        << "round " << round << ": " << kf::toUtf8(source);
  }
  EXPECT_GT(ruledOut, rounds / 10);
}

// Long chains of directives over formatted items: every item holds emphasis, code, an escape,
// a link, an embed or metadata next to plain words that the directives keep rewriting, mostly
// with plain words (edits the indexed engine makes beside the formatting without deriving the
// item again), sometimes right against a marker or span, inside one, or with a marked
// replacement. Whole, through a shared derivation cache and read for its display, the indexed
// engine must agree with the plain one.
TEST(FindTermIndex, indexedResolveEqualsThePlainEngineOverLongChainsOfFormattedItems) {
  const std::vector<kf::Text> words = {u"cache", u"table", u"merge", u"Timer", u"LATENCY"};
  const std::vector<kf::Text> plainPieces = {u" ", u" and ", u", ", u"  ", u"\t", u" x"};
  const std::vector<kf::Text> formattedPieces = {
      u"**bold**", u"*cache*", u"`code`",         u"[[Cache Note]]",       u"{= 2+3}", u"{$ due=1}",
      u"\\*",      u"***x***", u"{: 5m}",         u"[[Note|merge label]]", u"*",       u"`",
      u"{merge}",  u"] [",     u"**table merge**"};
  const std::vector<kf::Text> otherReplacements = {
      u"", u"**merge**", u"`x`", u"[[table]]", u"ca che", u"{= 1}", u"a]", u"\\", u"cachecache"};
  const std::vector<std::optional<ItemType>> types = {
      ItemType::task,  ItemType::bullet, ItemType::heading, ItemType::code,
      ItemType::table, ItemType::escape, std::nullopt};
  auto settings = defaultSettings();
  settings.inlineEmbedRenderer = [](const formatting::InlineEmbedSpan& embed, kf::TextView raw) {
    return embed.type == formatting::InlineEmbedType::math ? kf::Text(u"42")
                                                           : u"<" + kf::Text(raw) + u">";
  };
  FindReplaceEngine::DisplayDerivationCache derivations(settings);
  std::mt19937 random(8602);
  const auto pick = [&](const auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
  };
  for (int trial = 0; trial < 300; ++trial) {
    kf::Text source = pick(formattedPieces);
    const int pieces = std::uniform_int_distribution<int>(1, 10)(random);
    for (int k = 0; k < pieces; ++k) {
      const auto kind = random() % 6;
      source += kind < 3 ? pick(words) : kind < 5 ? pick(plainPieces) : pick(formattedPieces);
    }
    std::vector<FindDirective> directives;
    const int count = std::uniform_int_distribution<int>(1, 150)(random);
    for (int k = 0; k < count; ++k) {
      std::optional<kf::Text> replacement;
      const auto kind = random() % 10;
      if (kind < 7) replacement = pick(words);
      if (kind == 7) replacement = pick(otherReplacements);
      const kf::Text term = random() % 12 == 0 ? kf::Text(u"e") : pick(words);
      directives.push_back(
          findDirective(term, std::uniform_int_distribution<int>(4, 100)(random), replacement));
    }
    const FindReplaceEngine::ItemScope scope{.itemType = pick(types), .lineNumber = 3};
    const FindTermIndex index = FindTermIndex::ofDirectives(directives);
    const auto plain = FindReplaceEngine::resolveItem(source, scope, directives, settings);
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + kf::toUtf8(source));
    ASSERT_EQ(FindReplaceEngine::resolveItem(source, scope, directives, settings, index), plain);
    const std::vector<uint64_t> reaching = testing::reachingBits(directives, scope);
    ASSERT_EQ(FindReplaceEngine::resolveItem(source, scope, directives, settings, index, reaching,
                                             &derivations),
              plain);
    const std::optional<kf::Text> shown =
        plain.matchedDirectiveLines.empty() ? std::nullopt : std::optional(plain.displayText);
    ASSERT_EQ(FindReplaceEngine::resolveItemDisplay(source, scope, directives, settings, index,
                                                    reaching, &derivations),
              shown);
  }
}

TEST(FindTermIndex, indexedResolveFollowsReplacementsIntoLaterTerms) {
  // "tea" only appears once the first directive has written it; the third directive's term
  // spans the seam of a replacement; an index built for another list is not trusted.
  const std::vector<FindDirective> directives = {findDirective(u"milk", 5, u"tea"),
                                                 findDirective(u"tea", 6, u"coffee"),
                                                 findDirective(u"hot coffee", 7)};
  const auto settings = defaultSettings();
  const auto scope = testing::scopeOf(ItemType::task);
  const kf::Text source = u"hot **milk** please";
  const auto plain = FindReplaceEngine::resolveItem(source, scope, directives, settings);
  EXPECT_EQ(plain.matchedDirectiveLines, (std::set<int64_t>{5, 6, 7}));
  EXPECT_EQ(FindReplaceEngine::resolveItem(source, scope, directives, settings,
                                           FindTermIndex::ofDirectives(directives)),
            plain);
  const std::vector<FindDirective> fewer(directives.begin(), directives.begin() + 1);
  EXPECT_EQ(FindReplaceEngine::resolveItem(source, scope, directives, settings,
                                           FindTermIndex::ofDirectives(fewer)),
            plain);
}

// Plain ASCII items whose rewrites make the terms of later directives: a term across the seam
// of a rewrite, of a deletion, or of two rewrites, and one as long as the whole rewritten item.
// The indexed engine names the terms of each rewritten text afresh, so each of these terms must
// be found there, and a term a rewrite removed no more, as the plain engine finds them.
TEST(FindTermIndex, indexedResolveFindsTermsAcrossTheSeamsOfRewrites) {
  struct Case {
    const char* name;
    kf::Text source;
    std::vector<FindDirective> directives;
    kf::Text display;
    std::set<int64_t> matched;
  };
  const Case cases[] = {
      {"a term across the left seam",
       u"hot milk please",
       {findDirective(u"milk", 5, u"tea"), findDirective(u"hot tea", 6, u"cold tea")},
       u"cold tea please",
       {5, 6}},
      {"a term across the right seam",
       u"hot milk please",
       {findDirective(u"milk", 5, u"tea"), findDirective(u"a p", 6, u"a-p")},
       u"hot tea-please",
       {5, 6}},
      {"a term across a deletion",
       u"xaby",
       {findDirective(u"a", 5, u""), findDirective(u"XB", 6, u"z")},
       u"zy",
       {5, 6}},
      {"a term across two rewrites",
       u"one milk two milk",
       {findDirective(u"milk", 5, u"m"), findDirective(u"m two m", 6)},
       u"one m two m",
       {5, 6}},
      {"a term as long as the rewritten item",
       u"one two milk three four",
       {findDirective(u"milk", 5, u"tea"), findDirective(u"one two tea three four", 6, u"done")},
       u"done",
       {5, 6}},
      {"a term at both ends of the text",
       u"milk and milk",
       {findDirective(u"milk", 5, u"ab"), findDirective(u"ab and ab", 6, u"ok"),
        findDirective(u"ok", 7, u"fine")},
       u"fine",
       {5, 6, 7}},
      {"a term the rewrite removes is not found again",
       u"milk tea",
       {findDirective(u"milk tea", 5, u"coffee"), findDirective(u"tea", 6, u"water")},
       u"coffee",
       {5}},
  };
  const auto settings = defaultSettings();
  const auto scope = testing::scopeOf(ItemType::task);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plain = FindReplaceEngine::resolveItem(c.source, scope, c.directives, settings);
    EXPECT_EQ(plain.displayText, c.display);
    EXPECT_EQ(plain.matchedDirectiveLines, c.matched);
    EXPECT_EQ(FindReplaceEngine::resolveItem(c.source, scope, c.directives, settings,
                                             FindTermIndex::ofDirectives(c.directives)),
              plain);
  }
}

// The one-pass scan for find lines whose " @ " clause is search text, against its definition:
// a line wins when its payload reading finds its term in an item it reaches. Long notes hold
// many find lines, which the scan leaves behind as it goes down and stops indexing.
TEST(FindTermIndex, payloadReadingScanEqualsOneSearchPerFindLine) {
  const auto mapping = markup::PrefixMapping::defaultMapping();
  const std::vector<kf::Text> contents = {
      u"sleep @ home", u"Sleep @ Home now", u"tea @ work",       u"**tea @ work**",
      u"milk",         u"call @ Ana",       u"call @ ana later", u"x @ y"};
  // Items whose display is not their text (links, embeds, escapes, emphasis across the clause),
  // beside texts shown as written, so that both ways the scan reads an item are compared.
  const std::vector<kf::Text> spanContents = {u"[[tea @ work]]",     u"see [[Note|call @ Ana]]",
                                              u"tea \\@ work",       u"*call* @ Ana",
                                              u"{timer: 90} @ home", u"sleep @ home",
                                              u"call @ Ana",         u"1:30 @ home",
                                              u"`x @ y` in code",    u"x @ y"};
  const std::vector<ItemType> types = {ItemType::task, ItemType::bullet,  ItemType::find,
                                       ItemType::find, ItemType::comment, ItemType::heading};
  std::mt19937 random(780);
  const auto settings = FindReplaceEngine::EngineSettings::engineBuilt(mapping, false);
  struct Case {
    int maxLines;
    int rounds;
    const std::vector<kf::Text>* contents;
  };
  for (const Case& c : {Case{.maxLines = 14, .rounds = 200, .contents = &contents},
                        Case{.maxLines = 120, .rounds = 60, .contents = &contents},
                        Case{.maxLines = 40, .rounds = 120, .contents = &spanContents}}) {
    for (int round = 0; round < c.rounds; ++round) {
      std::vector<FindReplaceEngine::NoteLineItem> items;
      const int count = std::uniform_int_distribution<int>(1, c.maxLines)(random);
      for (int line = 0; line < count; ++line) {
        items.push_back({.lineNumber = line,
                         .itemType = types[random() % types.size()],
                         .content = (*c.contents)[random() % c.contents->size()]});
      }
      std::vector<FindReplaceEngine::ScopedContent> candidates;
      for (const auto& item : items) {
        if (item.itemType == ItemType::find) continue;
        candidates.push_back({.content = kf::Text(item.content),
                              .scope = {.itemType = item.itemType, .lineNumber = item.lineNumber}});
      }
      std::set<int64_t> expected;
      for (const auto& item : items) {
        if (item.itemType != ItemType::find || item.content.empty()) continue;
        const auto first =
            FindDirective::parse(item.content, mapping, item.lineNumber, false, false);
        const auto second =
            FindDirective::parse(item.content, mapping, item.lineNumber, false, true);
        if (!first.hasLocationClause || second.searchTerm == first.searchTerm) continue;
        if (FindReplaceEngine::payloadReadingWins(second, candidates, settings)) {
          expected.insert(item.lineNumber);
        }
      }
      ASSERT_EQ(FindReplaceEngine::payloadReadingFindLines(items, mapping, false), expected)
          << "round " << round << " of notes up to " << c.maxLines << " lines";
    }
  }
}

// Wherever it rules an item out, the plain engine (which folds every directive's term against the
// item's display on its own) matches nothing there: terms whose folded form is ASCII though they
// are not (long s, the Kelvin sign, sharp s, the fi ligature, capital sharp s), terms with spaces
// and markers, and items made of the ASCII spellings those fold to.
TEST(FindTermIndex, findsNothingOnlyWhereThePlainEngineMatchesNothingForFoldsPastAscii) {
  const std::vector<kf::Text> pieces = {u"s", u"S",   u"ss", u"k",    u"K",  u"fi", u"FI",
                                        u" ", u"st",  u"a",  u"\t",   u"-",  u"e",  u"stra",
                                        u"*", u"[x]", u"\r", u"\r\n", u"ok", u"I",  u"i"};
  const std::vector<kf::Text> terms = {
      u"\u017F",       u"\u212A", u"\u00DF", u"\uFB01", u"\u1E9E", u"stra\u00DFe", u"\u017Ft",
      u"o\u212A",      u"a s",    u"*",      u"[x]",    u"\r",     u"\u0130",      u"I",
      u"\u017F\u017F", u"S S",    u"e",      u"FI",     u" ",      u"-k"};
  const std::vector<std::optional<kf::Text>> replacements = {std::nullopt, u"", u"tea", u"*b*"};
  const std::vector<std::optional<ItemType>> types = {ItemType::task, ItemType::escape,
                                                      ItemType::heading, std::nullopt};
  std::mt19937 random(3902);
  const auto pick = [&](const auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
  };
  auto settings = defaultSettings();
  int ruledOut = 0;
  for (int round = 0; round < 6000; ++round) {
    kf::Text source;
    for (int k = std::uniform_int_distribution<int>(0, 5)(random); k > 0; --k) {
      source += pick(pieces);
    }
    std::vector<FindDirective> directives;
    for (int k = std::uniform_int_distribution<int>(1, 4)(random); k > 0; --k) {
      directives.push_back(findDirective(
          pick(terms), std::uniform_int_distribution<int>(0, 10)(random), pick(replacements)));
    }
    const FindReplaceEngine::ItemScope scope{.itemType = pick(types), .lineNumber = 3};
    settings.inlineFormattingDisabled = random() % 6 == 0;
    settings.smartTypography = random() % 3 == 0;
    const FindTermIndex index = FindTermIndex::ofDirectives(directives);
    const std::vector<uint64_t> reaching = reachingBits(directives, scope);
    if (!FindReplaceEngine::findsNothing(source, scope.itemType, directives, settings, index,
                                         reaching)) {
      continue;
    }
    ++ruledOut;
    const FindReplaceEngine::Resolution plain =
        FindReplaceEngine::resolveItem(source, scope, directives, settings);
    ASSERT_TRUE(plain.matchedDirectiveLines.empty())
        << "round " << round << ": " << kf::toUtf8(source);
  }
  EXPECT_GT(ruledOut, 300);
}

}  // namespace
}  // namespace kestrow::search
