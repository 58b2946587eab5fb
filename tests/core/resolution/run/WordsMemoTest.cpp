#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/Tokenizer.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/DisplayText.h"
#include "core/markup/SharedWordList.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::SharedWordList;

// Texts one byte a character holds and texts it does not, side by side: a wide character whose
// low byte is a narrow one must never be taken for it.
TEST(WordsMemo, findsEachTextAsWrittenHoweverItIsKept) {
  struct Case {
    const char* name;
    kf::Text text;
    kf::Text lookalike;  // another text the memo must not answer with this one's words
  };
  const Case cases[] = {
      {.name = "ascii", .text = u"buy milk", .lookalike = u"buy milk "},
      {.name = "latin-1", .text = u"caf\u00e9 au lait", .lookalike = u"cafe au lait"},
      {.name = "wide, low byte narrow", .text = u"\u0161kola", .lookalike = u"akola"},
      {.name = "narrow, high byte wide", .text = u"akola", .lookalike = u"\u0161kola"},
      {.name = "cjk", .text = u"\u725b\u5976", .lookalike = u"\u725b"},
      {.name = "surrogate pair", .text = u"milk \U0001F95B", .lookalike = u"milk \U0001F95C"},
      {.name = "empty", .text = u"", .lookalike = u" "},
      {.name = "longer than a block",
       .text = kf::Text(70'000, u'm'),
       .lookalike = kf::Text(69'999, u'm')},
      {.name = "wide and longer than a block",
       .text = kf::Text(40'000, u'\u725b'),
       .lookalike = kf::Text(40'000, u'\u725c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WordsMemo memo;
    const SharedWordList words{u"first", u"words"};
    memo.insert(c.text, words);
    ASSERT_NE(memo.find(c.text), nullptr);
    EXPECT_TRUE(memo.find(c.text)->sharesWith(words));
    EXPECT_EQ(memo.find(c.lookalike), nullptr);
    memo.insert(c.lookalike, SharedWordList{u"other"});
    EXPECT_TRUE(memo.find(c.text)->sharesWith(words));
    EXPECT_EQ(*memo.find(c.lookalike), (std::vector<kf::Text>{u"other"}));
    EXPECT_EQ(memo.size(), 2U);
  }
}

// Many texts over several blocks, drawn from a small alphabet of narrow and wide characters so
// that texts repeat and near-miss: the memo answers as a map of the texts themselves does.
TEST(WordsMemo, answersAsAMapOfTheTexts) {
  const std::u16string alphabet = u"ab \u00e9\u0161\u725b";
  std::mt19937 random(20261219);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    WordsMemo memo;
    std::unordered_map<kf::Text, SharedWordList> plain;
    for (int i = 0; i < 4000; ++i) {
      kf::Text text;
      const std::size_t length = random() % (round == 3 ? 600 : 9);
      for (std::size_t k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
      const SharedWordList* found = memo.find(text);
      const auto expected = plain.find(text);
      ASSERT_EQ(found != nullptr, expected != plain.end()) << i;
      if (found != nullptr) {
        EXPECT_TRUE(found->sharesWith(expected->second));
        continue;
      }
      const SharedWordList words{kf::Text(u"w") + kf::toUtf16(std::to_string(i))};
      memo.insert(text, words);
      plain.emplace(text, words);
    }
    EXPECT_EQ(memo.size(), plain.size());
    for (const auto& [text, words] : plain) {
      ASSERT_NE(memo.find(text), nullptr);
      EXPECT_TRUE(memo.find(text)->sharesWith(words));
    }
  }
}

TEST(WordsMemo, equalDisplayTextsShareOneList) {
  DisplayTextMemo displayTextMemo;
  const TextTransform displayText = makeDisplayText(false, displayTextMemo);
  WordsMemo memo;
  const SharedWordList plain = displayWords(u"Buy milk", displayText, memo);
  EXPECT_EQ(plain, (std::vector<kf::Text>{u"buy", u"milk"}));
  // The same display text, however it is written, is cut once.
  EXPECT_TRUE(displayWords(u"Buy milk", displayText, memo).sharesWith(plain));
  const SharedWordList bold = displayWords(u"**Buy** milk", displayText, memo);
  EXPECT_EQ(bold, plain);
  EXPECT_FALSE(displayWords(u"Buy milk!", displayText, memo).sharesWith(plain));
}

// Saving the copy of a text that shows as written never changes the answer: whatever the
// function, the text (changed or not) is what the function itself gives, and the words are
// those of that text.
TEST(WordsMemo, changedDisplayTextIsWhatTheFunctionGives) {
  DisplayTextMemo displayTextMemo;
  struct Function {
    const char* name;
    TextTransform displayText;
    bool bound;  // made by makeDisplayText
  };
  const Function functions[] = {
      {.name = "formatting", .displayText = makeDisplayText(false, displayTextMemo), .bound = true},
      {.name = "formatting off",
       .displayText = makeDisplayText(true, displayTextMemo),
       .bound = true},
      {.name = "another function",
       .displayText = [](kf::TextView text) { return kf::Text(text) + u" tea"; },
       .bound = false},
  };
  const kf::Text texts[] = {u"Buy milk", u"**Buy** milk",        u"`make` it",          u"a \\* b",
                            u"",         u"[[Other note]] milk", u"caf\u00e9 *au* lait"};
  for (const Function& f : functions) {
    SCOPED_TRACE(f.name);
    WordsMemo memo;
    for (const kf::Text& text : texts) {
      SCOPED_TRACE(kf::toUtf8(text));
      const kf::Text expected = f.displayText(text);
      const std::optional<kf::Text> changed = changedDisplayText(f.displayText, text);
      EXPECT_EQ(changed.value_or(text), expected);
      EXPECT_TRUE(f.bound || changed.has_value());
      EXPECT_EQ(displayWords(text, f.displayText, memo).words(),
                markup::Tokenizer::foldedWords(expected));
    }
  }
  // A bound function with formatting on leaves plain text alone and rewrites marked text.
  const TextTransform formatting = makeDisplayText(false, displayTextMemo);
  EXPECT_EQ(changedDisplayText(formatting, u"Buy milk"), std::nullopt);
  EXPECT_EQ(changedDisplayText(formatting, u"**Buy** milk"), std::optional<kf::Text>(u"Buy milk"));
  EXPECT_EQ(changedDisplayText(makeDisplayText(true, displayTextMemo), u"**Buy** milk"),
            std::nullopt);
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
