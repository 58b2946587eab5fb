/*
 * Checks the search for words of letters in text that mixes scripts, where runs of ideographs and
 * kana mostly give no words. Each text is judged against letterWordsOfWholeText, which must give
 * the same ranges; chosen texts also have their words written out, and random mixes of fragments
 * look for the combinations nobody listed. One ICU word iterator serves all the texts of a test,
 * so no answer may depend on the text before it.
 */
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/brkiter.h>

#include "app/editor/spelling/linux/LetterWords.h"

namespace kestrow::platform {
namespace {

class LetterWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale gives the general word rules, whatever the locale of the machine. A failure
    // here is fatal, so the test body never runs with a null iterator.
    words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status) && words);
  }

  std::vector<kf::Text> wordsOf(kf::TextView text) {
    std::vector<kf::Text> found;
    for (const kf::Range& range : letterWords(text)) {
      found.emplace_back(text.substr(range.location, range.length));
    }
    return found;
  }

  std::vector<kf::Range> letterWords(kf::TextView text) {
    std::vector<kf::Range> ranges;
    // Ranges are added to the end of the vector, so each call starts from an empty one.
    appendLetterWords(*words, text, ranges);
    return ranges;
  }

  std::unique_ptr<icu::BreakIterator> words;
};

TEST_F(LetterWordsTest, findsTheWordsOfLettersAroundIdeographAndKanaRuns) {
  struct Case {
    const char* name;
    kf::Text text;
    std::vector<kf::Text> words;
  };
  // A run usually only separates words: abc京都def gives abc and def. Joined to an emoji sequence
  // that holds a letter-like pictograph such as Ⓜ, part of the run belongs to a word and must be
  // kept.
  const Case cases[] = {
      {.name = "a run in brackets mid-line",
       .text = u"Lunch at the ramen place (京都ラーメン) 🍜 — flaky",
       .words = {u"Lunch", u"at", u"the", u"ramen", u"place", u"flaky"}},
      {.name = "runs at both ends", .text = u"京都 Kyoto 東京", .words = {u"Kyoto"}},
      {.name = "a run alone", .text = u"ひらがなとカタカナ", .words = {}},
      {.name = "a run past the basic plane", .text = u"𠀋𡈽 and 𠀋", .words = {u"and"}},
      {.name = "a run with marks", .text = u"か\u3099き word", .words = {u"word"}},
      {.name = "no run", .text = u"Zoë’s notes, don't", .words = {u"Zoë’s", u"notes", u"don't"}},
      {.name = "runs against letters", .text = u"abc京都def", .words = {u"abc", u"def"}},
      {.name = "a run joined to an emoji sequence by a joiner",
       .text = u"東京都\u200d🚇\u200dⓂ metro",
       .words = {u"東京", u"都\u200d🚇\u200dⓂ", u"metro"}},
      {.name = "kana joined to an emoji sequence by a joiner",
       .text = u"ラーメン\u200d🍜\u200dℹnfo",
       .words = {u"ラーメン\u200d🍜\u200dℹnfo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wordsOf(c.text), c.words);
    EXPECT_EQ(letterWords(c.text), letterWordsOfWholeText(*words, c.text));
  }
}

TEST_F(LetterWordsTest, givesTheWordsOfTheWholeTextForRandomMixes) {
  // Fragments that sit beside an ideograph or kana run in every way the word rules tell apart:
  // letters, digits, the marks inside words and numbers, joiners and combining marks, kana
  // written with Latin extenders, Thai and Hangul, emoji sequences (with the pictographs that are
  // also letters), spaces and line ends.
  const std::vector<kf::Text> fragments = {
      u"ab",          u"Zoë",    u"e\u0301",  u"42",     u"3.14",   u"_",      u"'",
      u"’",           u".",      u",",        u":",      u" ",      u"\t",     u"\n",
      u"(",           u")",      u"[[",       u"|",      u"—",      u"🍜",      u"👍🏽",
      u"👩‍💻", u"\u200d", u"\u0301",   u"\u3099", u"\u00ad", u"\u2060", u"京都",
      u"東",          u"𠀋",     u"ラーメン", u"ー",     u"ｶﾀｶﾅ",   u"ﾞ",      u"ひらがな",
      u"々",          u"〻",     u"ไทย",      u"한국어", u"ＡＢＣ", u"the",    u"x",
      u"\u30a0",      u"＿",     u"〜",       u"。",     u"、",     u"1",      u"Ⓜ",
      u"ℹ",           u"🅰"};
  // The fixed seed repeats the same texts on each run with the same library, so a failure can be
  // met again.
  std::mt19937 random(89);
  std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
  // At least one fragment is drawn, so the text is never empty.
  std::uniform_int_distribution<int> count(1, 12);
  for (int round = 0; round < 4000; ++round) {
    kf::Text text;
    for (int n = count(random); n > 0; --n) text += fragments[pick(random)];
    SCOPED_TRACE(kf::toUtf8(text));
    // The assertion stops at the first text that differs, and the trace above prints it.
    ASSERT_EQ(letterWords(text), letterWordsOfWholeText(*words, text));
  }
}

}  // namespace
}  // namespace kestrow::platform
