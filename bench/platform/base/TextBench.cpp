/*
 * Times the text primitives: character counting, normalization, case folding and case-insensitive
 * search. The longer inputs come in a mixed and a plain ASCII form, so the cost of accents and
 * emoji can be told from the cost of plain text. Inputs are made before the timed loop, and
 * results go through DoNotOptimize so that the work isn't removed.
 */
#include <benchmark/benchmark.h>

#include "platform/base/CaseFold.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"

namespace {

// About 4 KB of note-like text: mostly ASCII, with accents, CR-LF, Greek and emoji.
kf::Text mixedText() {
  kf::Text text;
  for (int i = 0; i < 40; ++i) {
    text += u"- [ ] Cre\u0300me bru\u0302le\u0301e for the team \U0001F36E\r\n";
    text += u"Plain ASCII line with some words in it, twice as long as the others.\n";
    text += u"\u039F\u0394\u039F\u03A3 \u0130stanbul \U0001F468\u200D\U0001F469\n";
  }
  return text;
}

// The ASCII counterpart: 60 lines of 40 units, so 2400 units or 4800 bytes.
kf::Text asciiText() {
  kf::Text text;
  for (int i = 0; i < 60; ++i) text += u"Plain ASCII line with some words in it.\n";
  return text;
}

void charCountMixed(benchmark::State& state) {
  const kf::Text text = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(kf::charCount(text));
  // A UTF-16 unit takes two bytes, hence the doubling; size() alone would report half the
  // throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(charCountMixed);

void charCountAscii(benchmark::State& state) {
  const kf::Text text = asciiText();
  for (auto _ : state) benchmark::DoNotOptimize(kf::charCount(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(charCountAscii);

void nfcMixed(benchmark::State& state) {
  const kf::Text text = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(kf::nfc(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(nfcMixed);

void nfcAlreadyComposed(benchmark::State& state) {
  // Normalized once outside the loop, so what is timed is a call whose input has nothing left to
  // compose.
  const kf::Text text = kf::nfc(mixedText());
  for (auto _ : state) benchmark::DoNotOptimize(kf::nfc(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(nfcAlreadyComposed);

void foldWordsKeyMixed(benchmark::State& state) {
  const kf::Text text = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(kf::foldWordsKey(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(foldWordsKeyMixed);

void foldWordsKeyShortWords(benchmark::State& state) {
  // The tokenizer folds one word at a time.
  const kf::Text words[] = {u"Cr\u00E8me", u"brulee", u"\u039F\u0394\u039F\u03A3", u"team"};
  for (auto _ : state) {
    for (const auto& word : words) benchmark::DoNotOptimize(kf::foldWordsKey(word));
  }
}
BENCHMARK(foldWordsKeyShortWords);

void findAllCiMixed(benchmark::State& state) {
  const kf::Text text = mixedText();
  // The text spells the word in lower case with a combining grave and the needle in upper case
  // with a precomposed letter, so a match needs both differences folded away.
  for (auto _ : state) benchmark::DoNotOptimize(kf::findAllCi(text, u"CR\u00C8ME"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(findAllCiMixed);

// A location clause checked against section headings, as find lines and removals do for every
// item they reach: short texts, so the per-call set-up is most of the cost.
void localizedCiContainsHeadings(benchmark::State& state) {
  const kf::Text headings[] = {u"Groceries for the week", u"Work \u2014 Q3 planning",
                               u"Caf\u00E9 notes", u"Someday / maybe"};
  // Counts matches across all iterations and is consumed once after the loop, which keeps the
  // calls from being dropped.
  int64_t found = 0;
  for (auto _ : state) {
    for (const kf::Text& heading : headings) found += kf::localizedCiContains(heading, u"week");
  }
  benchmark::DoNotOptimize(found);
  // Four headings are checked per iteration, so the rate reported is per heading; change the
  // factor along with the array.
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(localizedCiContainsHeadings);

}  // namespace
