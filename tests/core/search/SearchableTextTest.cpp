/*
 * Checks that a SearchableText, which prepares a text for repeated searching, answers fuzzy
 * queries exactly as the matcher does when handed the plain text. The first test crosses every
 * text from texts() with every query from queries(), once under each of two locales, and lets the
 * plain-text answer serve as the expected one. The second test reads back the flat tables of
 * folded words and line ends that one text builds.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/search/FuzzyMatcher.h"
#include "core/search/SearchableText.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Fs.h"
#include "platform/base/Text.h"
#include "platform/base/Unicode.h"

namespace kestrow::search {
namespace {

struct NamedText {
  std::string name;
  std::unique_ptr<SearchableText> text;
};

// The corpus notes and a few texts made for the traps of folding and line breaks.
std::vector<NamedText> texts() {
  std::vector<NamedText> out;
  for (const auto& entry :
       std::filesystem::directory_iterator(KESTROW_SOURCE_DIR "/tests/data/corpus/notes")) {
    auto text = kf::readTextFile(entry.path());
    // An unreadable note is skipped here without a failure. The size check in the test catches a
    // missing corpus: the six made texts alone cannot pass 20, so at least fifteen notes must
    // load.
    if (!text) continue;
    out.push_back({.name = entry.path().filename().string(),
                   .text = std::make_unique<SearchableText>(std::move(*text))});
  }
  const char16_t* made[] = {
      u"Straße\r\nSTRASSE\u2028İstanbul\u0085ISTANBUL\u2029ıi",
      u"ΟΔΟΣ οδός\vcafé cafe\u0301\fCAFÉ",
      u"\u00e9\n\ne\u0301x-ray_vis\u00f6n/al.b@g\u00e4",
      u"京都 Kyōto\n\n 🌱 seed\u00a0nbsp\ttab",
      u"Zoë\r\rnaïve\n\u2028\u2028\nŒuvre cœur",
      u"o\ufb00ice \ufb03x\r\n\U0001F1E6\U0001F1E7\U0001F1E8 i\u0307stanbul",
  };
  for (const char16_t* text : made) {
    out.push_back({.name = kf::toUtf8(text), .text = std::make_unique<SearchableText>(text)});
  }
  return out;
}

// A word of a text holding other than ASCII gives its first one, two and three characters, two
// inner characters, itself and its upper case.
void addWordQueries(const kf::Text& word, std::set<kf::Text>& out) {
  if (std::all_of(word.begin(), word.end(), [](char16_t unit) { return unit < 0x80; })) return;
  // Cuts fall between graphemes, so a start never parts a letter from its combining mark. "Straße"
  // gives S, St and Str here, and "tr" as its inner piece below.
  const std::vector<kf::Range> characters = kf::graphemeRanges(word);
  for (size_t count : {size_t{1}, size_t{2}, size_t{3}}) {
    if (count <= characters.size()) {
      out.insert(word.substr(0, static_cast<size_t>(characters[count - 1].end())));
    }
  }
  if (characters.size() > 3) {
    out.insert(word.substr(static_cast<size_t>(characters[1].location),
                           static_cast<size_t>(characters[2].end() - characters[1].location)));
  }
  out.insert(word);
  out.insert(kf::upperDefault(word));
}

// Words of the texts that hold other than ASCII, their starts, their upper case and inner
// pieces, with queries chosen for the folding rules.
std::vector<kf::Text> queries(const std::vector<NamedText>& named) {
  std::set<kf::Text> out = {
      u"é",           u"e",
      u"ss",          u"ß",
      u"straße",      u"STRASSE",
      u"İst",         u"ist",
      u"ıs",          u"Is",
      u"i",           u"ı",
      u"σ",           u"ς",
      u"οδος",        u"ΟΔΟΣ",
      u"cafe",        u"café",
      u"CAFÉ",        u"e\u0301",
      u"ka",          u"ky",
      u"京",          u"京都",
      u"🌱",           u"a b",
      u"x r",         u"-",
      u" ",           u"nb",
      u"naive",       u"oeuvre",
      u"œ",           u"co",
      u"z",           u"\u2028",
      u"e\ne",        u"x\ny",
      u"zz",          u"zzz",
      u"Zoë n",       u"sse",
      u"asse",        u"aße",
      u"tras",        u"ée",
      u"e\u0301x",    u"ıst",
      u"ISTANBUL",    u"istanbul",
      u"i\u0307st",   u"ΟΔΟΣ οδός",
      u"σ ο",         u"ffi",
      u"off",         u"office",
      u"\ufb00",      u"\U0001F1E7\U0001F1E8",
      u"bul\u0085IS",
  };
  for (const NamedText& text : named) {
    if (text.text->isAscii()) continue;
    for (const kf::TextView line : FuzzyMatcher::nonEmptyLines(text.text->text())) {
      // Only U+0020 separates words here, so tabs and no-break spaces stay inside a query. Without
      // a further space, find gives npos, min clips it to the line's end, and end + 1 then stops
      // the loop. Two spaces in a row give an empty word, which addWordQueries drops because
      // all_of holds for an empty range.
      for (size_t start = 0; start < line.size();) {
        const size_t end = std::min(line.find(u' ', start), line.size());
        addWordQueries(kf::Text(line.substr(start, end - start)), out);
        start = end + 1;
      }
    }
  }
  return {out.begin(), out.end()};
}

// The kept forms give the line-by-line matcher's answer for every text and query, in the
// default folding and in a locale that folds I otherwise.
TEST(SearchableText, matchesAsTheLineByLineMatcherDoes) {
  // The same objects serve both locale passes, so whatever a text kept under en_US is still there
  // when tr_TR is checked.
  std::vector<NamedText> named = texts();
  ASSERT_GT(named.size(), 20U) << "the corpus notes were read";
  const std::vector<kf::Text> all = queries(named);
  ASSERT_GT(all.size(), 100U);
  for (const char* locale : {"en_US", "tr_TR"}) {
    const kf::ScopedCurrentLocale scoped(locale);
    int64_t matched = 0;
    int64_t missed = 0;
    for (const kf::Text& query : all) {
      // The query is prepared inside the locale scope, so its folding follows the locale under
      // test.
      const FuzzyMatcher::AdaptiveQuery prepared(query);
      for (NamedText& text : named) {
        const bool expected = prepared.matchesSomeLine(kf::TextView(text.text->text()));
        EXPECT_EQ(prepared.matchesSomeLine(*text.text), expected)
            << locale << ": " << kf::toUtf8(query) << " in " << text.name;
        (expected ? matched : missed) += 1;
      }
    }
    // Agreement would mean little if nearly all answers were alike, so each locale must give
    // plenty of both kinds.
    EXPECT_GT(matched, 200) << locale;
    EXPECT_GT(missed, 200) << locale;
  }
}

TEST(SearchableText, cutsEveryNonEmptyLineIntoFoldedWords) {
  SearchableText text(u"Crème BRÛLÉE\r\n\n x-ray\u2028\u2028ΟΔΟΣ");
  const SearchableText::LineWords& words = text.lineWords();
  std::vector<std::vector<kf::Text>> lines;
  size_t word = 0;
  // lineEnds holds running word counts and wordEnds running offsets into units, both exclusive.
  // Here the words end at 5, 11, 12, 15 and 19 and the lines at 2, 4 and 5, so the second line is
  // words 2 and 3, "x" and "ray". Empty lines leave no entry.
  for (const uint32_t end : words.lineEnds) {
    lines.emplace_back();
    for (; word < end; ++word) {
      const uint32_t start = word == 0 ? 0 : words.wordEnds[word - 1];
      lines.back().push_back(words.units.substr(start, words.wordEnds[word] - start));
    }
  }
  EXPECT_EQ(lines,
            (std::vector<std::vector<kf::Text>>{{u"creme", u"brulee"}, {u"x", u"ray"}, {u"οδοσ"}}));
  EXPECT_FALSE(text.isAscii());
  EXPECT_TRUE(SearchableText(u"plain\ntext").isAscii());
}

}  // namespace
}  // namespace kestrow::search
