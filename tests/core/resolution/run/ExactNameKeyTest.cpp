#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core/formatting/InlineFormatter.h"
#include "core/markup/Tokenizer.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/run/ExactNameKey.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

kf::Text identity(kf::TextView text) { return kf::Text(text); }

TEST(ExactNameKey, foldsEachWhitespaceSeparatedWordAndJoinsWithOneSpace) {
  struct Case {
    const char* name;
    kf::TextView text;
    kf::TextView key;
  };
  const Case cases[] = {
      {"case, accents, doubled space", u"Café au  LAIT", u"cafe au lait"},
      {"already folded", u"cafe au lait", u"cafe au lait"},
      {"punctuation stays inside the word", u"a-b/c.d", u"a-b/c.d"},
      {"at sign and underscore stay", u"Call Bob @ Home_Office", u"call bob @ home_office"},
      {"tabs, newlines and no-break spaces separate", u"\tone\u00A0two\nthree\r\nfour\u2003five ",
       u"one two three four five"},
      {"spaces and tabs only", u"  \t \t", u""},
      {"empty", u"", u""},
      {"final sigma", u"ΟΔΟΣ οδος", u"οδοσ οδοσ"},
      {"dotted capital I", u"İstanbul", u"istanbul"},
      {"decomposed accent", u"Cafe\u0301", u"cafe"},
      {"other punctuation", u"Hello, world!", u"hello, world!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exactNameKey(c.text, identity), c.key);
  }
}

TEST(ExactNameKey, givesAsciiTextTheKeyOfTheGeneralPath) {
  // A trailing em space adds no word but takes the text off the ASCII-only path.
  for (const kf::TextView text :
       {u"Buy MILK", u"  Call\tBob @ Home\r\n", u"a-b/c.d  E_F", u"\v\fX\x1FY Z", u"", u" \t ",
        u"[Ship] v2.0!", u"ZEBRA zebra Zz"}) {
    SCOPED_TRACE(kf::toUtf8(text));
    EXPECT_EQ(exactNameKey(text, identity), exactNameKey(kf::Text(text) + u"\u2003", identity));
  }
  EXPECT_EQ(exactNameKey(u"\v\fX\x1FY Z", identity), u"x\x1fy z");
}

// The hash taken while folding (ASCII) must be the hash of the key the general path builds,
// or an index filed by it would miss items the linear scan finds.
TEST(ExactNameKey, hashesTheTextAsItsKey) {
  DisplayTextMemo memo;
  const TextTransform formatted = makeDisplayText(false, memo);
  for (const kf::TextView text :
       {u"Buy MILK", u"  Call\tBob @ Home\r\n", u"a-b/c.d  E_F", u"\v\fX\x1FY Z", u"", u" \t ",
        u"ZEBRA zebra Zz", u"Café au  LAIT", u"ΟΔΟΣ", u"Cafe\u0301 \u2003x", u"**Buy** `milk`"}) {
    SCOPED_TRACE(kf::toUtf8(text));
    EXPECT_EQ(exactNameKeyHashOf(text, identity), exactNameKeyHash(exactNameKey(text, identity)));
    EXPECT_EQ(exactNameKeyHashOf(text, formatted), exactNameKeyHash(exactNameKey(text, formatted)));
  }
  EXPECT_EQ(exactNameKeyHashOf(u" Pay  RENT ", identity),
            exactNameKeyHashOf(u"pay rent", identity));
  EXPECT_NE(exactNameKeyHashOf(u"pay rent", identity), exactNameKeyHashOf(u"payrent", identity));
  EXPECT_NE(exactNameKeyHash(u"pay rent"), exactNameKeyHash(u"pay rent "));
}

// The kept hashes answer across runs, so each must be the hash its own transform gives, asked
// the first time or again, and a text whose display text depends on the setting keeps one hash
// per setting.
TEST(KeptExactKeyHashes, answersEachTextAsTheKeyOfItsDisplayText) {
  for (const bool literal : {false, true}) {
    SCOPED_TRACE(literal ? "inline formatting disabled" : "inline formatting enabled");
    DisplayTextMemo memo;
    const TextTransform display = makeDisplayText(literal, memo);
    KeptExactKeyHashes& kept = KeptExactKeyHashes::forThisThread(literal);
    for (const kf::TextView text : {u"Buy MILK", u"**Buy** `milk`", u"Café au  LAIT", u"",
                                    u"ΟΔΟΣ *x*", u"  Call\tBob @ Home\r\n"}) {
      SCOPED_TRACE(kf::toUtf8(text));
      const uint64_t expected = exactNameKeyHash(exactNameKey(text, display));
      EXPECT_EQ(kept.hashOf(text, display), expected);
      EXPECT_EQ(kept.hashOf(text, display), expected);
    }
  }
  EXPECT_NE(&KeptExactKeyHashes::forThisThread(false), &KeptExactKeyHashes::forThisThread(true));
}

// Which texts the memo keeps: those that are not ASCII or not their own display text under its
// setting. The others are keyed as they stand every time. Either way the answer is the text's
// own hash, asked the first time or again.
TEST(KeptExactKeyHashes, keepsOnlyTextsNotKeyedAsTheyStand) {
  struct Case {
    const char16_t* text;
    bool literal;
    bool kept;
  };
  const Case cases[] = {
      {.text = u"Buy milk", .literal = false, .kept = false},
      {.text = u"", .literal = false, .kept = false},
      {.text = u"**Buy** milk", .literal = false, .kept = true},
      {.text = u"**Buy** milk", .literal = true, .kept = false},
      {.text = u"Caf\u00e9 au lait", .literal = false, .kept = true},
      {.text = u"Caf\u00e9 au lait", .literal = true, .kept = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << kf::toUtf8(c.text) << (c.literal ? " literal" : ""));
    DisplayTextMemo memo;
    const TextTransform display = makeDisplayText(c.literal, memo);
    KeptExactKeyHashes kept;
    const uint64_t expected = exactNameKeyHash(exactNameKey(c.text, display));
    for (int ask = 0; ask < 2; ++ask) EXPECT_EQ(kept.hashOf(c.text, display), expected);
    EXPECT_EQ(kept.size(), c.kept ? 1u : 0u);
  }
}

// Many texts (near-equal ones, prefixes of one another, the empty text, long ones, texts kept a
// byte a unit and two bytes a unit that differ in one unit) through a memo that grows its table
// many times, and through one small enough to start over again and again: every answer, first
// or kept, is the text's own hash. The formatted and non-ASCII texts are kept, the others not.
TEST(KeptExactKeyHashes, keepsManyTextsThroughGrowthAndRestarts) {
  DisplayTextMemo memo;
  const TextTransform display = makeDisplayText(false, memo);
  struct Text {
    kf::Text text;
    bool kept;
  };
  std::vector<Text> texts = {{u"", false},     {u"a", false},     {u"aa", false},
                             {u"a a", false},  {u"A", false},     {u"**a**", true},
                             {u"*a*", true},   {u"\u00e0", true}, {u"\u00e0 \u00e0", true},
                             {u"\u00c0", true}};
  for (int i = 0; i < 3000; ++i) {
    const kf::Text number = kf::toUtf16(std::to_string(i));
    texts.push_back({u"Task " + number, false});
    texts.push_back({u"task " + number + u" ", false});
    texts.push_back({u"**Task** " + number, true});
    texts.push_back({u"*task* " + number + u" ", true});
    if (i % 100 == 0) {
      const kf::Text xs(static_cast<std::size_t>(200 + i), u'x');
      texts.push_back({xs + number, false});
      texts.push_back({u"\u00e9" + xs + number, true});
    }
    if (i % 7 == 0) {
      for (const kf::TextView head :
           {u"T\u00e2che ", u"T\u0101che ", u"\u00ff", u"\u0100", u"\u0414"}) {
        texts.push_back({kf::Text(head) + number, true});
      }
    }
  }
  const auto keptCount = static_cast<std::size_t>(
      std::count_if(texts.begin(), texts.end(), [](const Text& text) { return text.kept; }));
  for (const std::size_t budget : {KeptExactKeyHashes::defaultByteBudget, std::size_t{64} << 10}) {
    SCOPED_TRACE(budget);
    KeptExactKeyHashes kept(budget);
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const kf::Text& text = texts[pass == 0 ? i : texts.size() - 1 - i].text;
        ASSERT_EQ(kept.hashOf(text, display), exactNameKeyHash(exactNameKey(text, display)))
            << kf::toUtf8(text);
      }
    }
    if (budget == KeptExactKeyHashes::defaultByteBudget) {
      EXPECT_EQ(kept.size(), keptCount);
    } else {
      EXPECT_LT(kept.size(), keptCount);
    }
  }
}

// A text keyed as it stands is read four units at a time: every ASCII unit (capitals and the
// units either side of them, markers, spaces, tabs and other control units) in each place of a
// word, and random short texts of such units and a few beyond ASCII, must give the hash of the
// key the general path builds under either setting, through the memo too; and keys that differ
// (in a last, short word or in length only among them) must hash apart.
TEST(ExactNameKey, hashesTextsKeyedAsTheyStandAsTheirKeys) {
  std::vector<kf::Text> texts;
  for (char16_t unit = 0; unit < 0x80; ++unit) {
    for (std::size_t at = 0; at <= 9; ++at) {
      kf::Text text = u"Abcd Efgh ";
      text.insert(at, 1, unit);
      texts.push_back(text);
      texts.push_back(text.substr(0, at + 1));
    }
  }
  const std::u16string alphabet = u" 0_aAzZ@[`*\\\t\x01\x7f\u0080\u00e9\u0100";
  std::mt19937 random(37);
  for (int i = 0; i < 20000; ++i) {
    kf::Text text(random() % 14, u' ');
    for (char16_t& unit : text) unit = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (const bool literal : {false, true}) {
    SCOPED_TRACE(literal ? "inline formatting disabled" : "inline formatting enabled");
    DisplayTextMemo memo;
    const TextTransform display = makeDisplayText(literal, memo);
    KeptExactKeyHashes kept;
    std::unordered_map<uint64_t, kf::Text> keyOfHash;
    for (const kf::Text& text : texts) {
      const kf::Text key = exactNameKey(text, display);
      const uint64_t expected = exactNameKeyHash(key);
      ASSERT_EQ(exactNameKeyHashOf(text, display), expected) << kf::toUtf8(text);
      ASSERT_EQ(kept.hashOf(text, display), expected) << kf::toUtf8(text);
      ASSERT_EQ(kept.hashOf(text, display), expected) << kf::toUtf8(text);
      const auto [known, added] = keyOfHash.try_emplace(expected, key);
      ASSERT_TRUE(added || known->second == key)
          << kf::toUtf8(key) << " " << kf::toUtf8(known->second);
    }
  }
}

// Texts around the longest one a slot keeps, and long texts that differ only past it: each is
// answered with its own hash however often it is asked, and only those that fit are kept.
TEST(KeptExactKeyHashes, textsPastTheLongestKeptOneAreKeyedEveryTime) {
  DisplayTextMemo memo;
  const TextTransform display = makeDisplayText(false, memo);
  constexpr std::size_t longest = 65535;
  struct Case {
    std::size_t length;
    char16_t last;
    bool kept;
  };
  const Case cases[] = {
      {.length = longest - 1, .last = u'a', .kept = true},
      {.length = longest, .last = u'a', .kept = true},
      {.length = longest + 1, .last = u'a', .kept = false},
      {.length = longest + 1, .last = u'b', .kept = false},
      {.length = 2 * longest + 7, .last = u'a', .kept = false},
  };
  KeptExactKeyHashes kept;
  std::size_t keptCount = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.length << " " << char(c.last));
      // Led by a unit beyond ASCII, so that a text that fits is one the memo keeps.
      kf::Text text(c.length - 1, u'x');
      text[0] = u'\u00e9';
      text.push_back(c.last);
      ASSERT_EQ(kept.hashOf(text, display), exactNameKeyHash(exactNameKey(text, display)));
      if (pass == 0 && c.kept) ++keptCount;
      EXPECT_EQ(kept.size(), keptCount);
    }
  }
}

TEST(ExactNameKey, keepsSeparatorsTheFuzzyWordsSplitAt) {
  EXPECT_EQ(markup::Tokenizer::foldedWords(u"a-b/c.d").size(), 4u);
  EXPECT_EQ(exactNameKey(u"a-b/c.d", identity), u"a-b/c.d");
}

TEST(ExactNameKey, givesCanonicallyEquivalentTextsOneKey) {
  // Marks without a base survive the diacritic strip; the key is still in composed form.
  const kf::Text composed = exactNameKey(u"\u1E69", identity);           // ṩ
  const kf::Text decomposed = exactNameKey(u"s\u0323\u0307", identity);  // s + dot below + above
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(exactNameKey(u"\u0301\u0323", identity), exactNameKey(u"\u0323\u0301", identity));
  EXPECT_EQ(exactNameKey(u"Ωmega", identity), exactNameKey(u"\u2126mega", identity));
}

TEST(ExactNameKey, appliesTheTransformBeforeSplitting) {
  DisplayTextMemo memo;
  EXPECT_EQ(exactNameKey(u"**Buy** `milk`", makeDisplayText(false, memo)), u"buy milk");
  EXPECT_EQ(exactNameKey(u"**Buy** `milk`", makeDisplayText(true, memo)), u"**buy** `milk`");
  const TextTransform joined = [](kf::TextView) { return kf::Text(u"A  B"); };
  EXPECT_EQ(exactNameKey(u"anything", joined), u"a b");
}

TEST(InlineDisplayText, returnsTheTextAsWrittenWhenFormattingIsDisabled) {
  DisplayTextMemo memo;
  EXPECT_EQ(inlineDisplayText(u"*Call* Bob", true, memo), u"*Call* Bob");
  EXPECT_TRUE(memo.byText.empty());
  EXPECT_EQ(inlineDisplayText(u"*Call* \\*Bob", false, memo), u"Call *Bob");
  EXPECT_EQ(memo.byText.size(), 1u);
}

TEST(InlineDisplayText, answersARepeatedTextFromTheRunsMemo) {
  DisplayTextMemo memo;
  // A stored display text is handed back without another parse, so a run parses a text once.
  memo.byText[u"*x*"] = u"memoised";
  EXPECT_EQ(inlineDisplayText(u"*x*", false, memo), u"memoised");
  const TextTransform display = makeDisplayText(false, memo);
  EXPECT_EQ(display(u"*x*"), u"memoised");
  EXPECT_EQ(display(u"**y**"), u"y");
  EXPECT_EQ(memo.byText.at(u"**y**"), u"y");
}

// Each marker the formatter reads, alone in a text, still sends the text to the formatter.
TEST(InlineDisplayText, parsesATextHoldingAnyOneKindOfMarker) {
  struct Case {
    kf::TextView text;
    kf::TextView display;
  };
  const Case cases[] = {{u"*a* b", u"a b"},
                        {u"`code` x", u"code x"},
                        {u"a \\[b", u"a [b"},
                        {u"plain [[x]] {y}", u"plain [[x]] {y}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    DisplayTextMemo memo;
    EXPECT_EQ(inlineDisplayText(c.text, false, memo), c.display);
  }
}

// Texts without markers are answered without the memos; every text, marked or not, gets the
// formatter's own display text, whether it is new to the run or already in its memo.
TEST(InlineDisplayText, agreesWithTheFormatterOnRandomTexts) {
  const std::vector<kf::Text> pieces = {u"a",  u"B",  u" ", u"*", u"**",     u"`",     u"\\",
                                        u"[[", u"]]", u"{", u"}", u"\u00e9", u"\u4eac"};
  std::mt19937 random(75);
  DisplayTextMemo memo;
  for (int round = 0; round < 400; ++round) {
    kf::Text text;
    const int count = std::uniform_int_distribution<int>(0, 8)(random);
    for (int k = 0; k < count; ++k) {
      text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    }
    SCOPED_TRACE(kf::toUtf8(text));
    const std::size_t memoised = memo.byText.size();
    const kf::Text expected = formatting::InlineFormatter::parseUncached(text).text();
    EXPECT_EQ(inlineDisplayText(text, false, memo), expected);
    EXPECT_EQ(inlineDisplayText(text, false, memo), expected);
    if (text.find_first_of(u"*`\\") == kf::Text::npos) {
      EXPECT_EQ(expected, text);
      EXPECT_EQ(memo.byText.size(), memoised);
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
