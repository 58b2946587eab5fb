/*
 * Checks how text is split into words at separators and folded, so that spellings differing in
 * case or accents compare equal.
 */
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/Tokenizer.h"

namespace {

namespace Tokenizer = kestrow::markup::Tokenizer;

TEST(Tokenizer, foldsWordsIgnoringCaseAndAccents) {
  struct Case {
    kf::TextView text;
    std::vector<kf::Text> words;
  };
  // Runs of separators give no empty words, and other punctuation stays in the word. Folding maps
  // both lower-case sigmas to one form but does not expand ß, so "STRASSE" and "Straße" stay
  // different.
  const std::vector<Case> cases{
      {u"Hello World", {u"hello", u"world"}},
      {u"Crème Brûlée", {u"creme", u"brulee"}},
      {u"Cre\u0300me", {u"creme"}},
      {u"one@two", {u"one", u"two"}},
      {u"a/b_c-d.e", {u"a", u"b", u"c", u"d", u"e"}},
      {u"--a__b  ", {u"a", u"b"}},
      {u" -/._@ \t", {}},
      {u"", {}},
      {u"hello, world!", {u"hello,", u"world!"}},
      {u"don't A+B (x)", {u"don't", u"a+b", u"(x)"}},
      {u"İstanbul", {u"istanbul"}},
      {u"ΟΔΟΣ", {u"οδοσ"}},
      {u"οδος", {u"οδοσ"}},
      {u"οδός", {u"οδοσ"}},
      {u"tab\tline\nbreak\r\nnbsp\u00a0ideo\u3000end",
       {u"tab", u"line", u"break", u"nbsp", u"ideo", u"end"}},
      {u"STRASSE Straße", {u"strasse", u"straße"}},
      {u"👩‍💻-dev", {u"👩‍💻", u"dev"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(Tokenizer::foldedWords(c.text), c.words);
  }
}

TEST(Tokenizer, separatorsAreWholeCharacters) {
  for (kf::TextView separator : Tokenizer::separators())
    EXPECT_TRUE(Tokenizer::isSeparator(separator));
  EXPECT_TRUE(Tokenizer::isSeparator(u"\u2028"));
  EXPECT_TRUE(Tokenizer::isSeparator(u"\r\n"));
  // A separator carrying a combining mark is another character.
  EXPECT_FALSE(Tokenizer::isSeparator(u"-\u0301"));
  EXPECT_FALSE(Tokenizer::isSeparator(u","));
  // The marked hyphen does not split the text. Folding then strips the mark, which leaves a plain
  // hyphen inside a single word.
  EXPECT_EQ(Tokenizer::foldedWords(u"a-\u0301b"), (std::vector<kf::Text>{u"a-b"}));
}

}  // namespace
