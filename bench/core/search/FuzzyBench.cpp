/*
 * Times fuzzy matching over a fixed number of note lines in three ways: building the candidate
 * index, narrowing by the index and then ranking, and ranking all candidates directly. The sample
 * lines are read and cut into words before each timed loop, so file access never counts. The two
 * ranking benchmarks share the query "book dent" and the same limit of 12, which makes their times
 * comparable.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/search/FuzzyCandidateIndex.h"
#include "core/search/FuzzyMatcher.h"
#include "platform/base/Text.h"

namespace {

using kestrow::search::FuzzyCandidateIndex;
using kestrow::search::FuzzyMatcher;
using kestrow::search::WordList;

constexpr int64_t candidateCount = 5000;

// The non-empty lines of the sample notes, repeated up to `candidateCount`: the word mix of
// real notes (tasks, headings, links, metadata, accents and CJK).
std::vector<kf::Text> noteLines() {
  const std::filesystem::path folder =
      std::filesystem::path(KESTROW_SOURCE_DIR) / "tests/data/corpus/notes";
  std::vector<std::filesystem::path> files;
  // With an error code, a missing folder yields an empty iteration instead of an exception, and
  // the result is then an empty list.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the candidates and their ids the same from run
  // to run.
  std::sort(files.begin(), files.end());
  std::vector<kf::Text> lines;
  for (const auto& file : files) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) lines.push_back(kf::toUtf16(line));
    }
  }
  std::vector<kf::Text> texts;
  for (size_t i = 0; !lines.empty() && texts.size() < candidateCount; ++i) {
    texts.push_back(lines[i % lines.size()]);
  }
  return texts;
}

std::vector<FuzzyCandidateIndex<int64_t>::Candidate> candidates() {
  std::vector<FuzzyCandidateIndex<int64_t>::Candidate> result;
  const auto texts = noteLines();
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto id = static_cast<int64_t>(i);
    result.push_back({.id = id, .line = id, .words = FuzzyMatcher::words(texts[i])});
  }
  return result;
}

void buildIndex(benchmark::State& state) {
  const auto input = candidates();
  // The texts are repeated up to the full count, so a different size means that no line was read.
  if (input.size() != candidateCount) state.SkipWithError("the sample notes are missing");
  for (auto _ : state) {
    FuzzyCandidateIndex<int64_t> index(input);
    benchmark::DoNotOptimize(index.count());
  }
}
BENCHMARK(buildIndex)->Unit(benchmark::kMillisecond);

// The autocomplete path: narrow with the index, then rank the survivors.
void queryAndRank(benchmark::State& state, const char16_t* query) {
  const FuzzyCandidateIndex<int64_t> index(candidates());
  for (auto _ : state) {
    const auto survivors = index.superset(FuzzyMatcher::words(query), std::nullopt);
    std::vector<WordList> words;
    words.reserve(survivors.size());
    // Collecting the survivors' word lists is timed too, as part of the price of narrowing.
    for (const auto* candidate : survivors) words.push_back(candidate->words.words());
    benchmark::DoNotOptimize(FuzzyMatcher::rankedMatches(query, words, 12));
  }
}
BENCHMARK_CAPTURE(queryAndRank, selective, u"book dent")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(queryAndRank, broad, u"t")->Unit(benchmark::kMillisecond);

// Ranking every candidate without the index, for comparison.
void rankAll(benchmark::State& state, const char16_t* query) {
  // Gathered once before the loop, so that only the ranking is timed.
  std::vector<WordList> words;
  for (const auto& candidate : candidates()) words.push_back(candidate.words.words());
  for (auto _ : state) {
    benchmark::DoNotOptimize(FuzzyMatcher::rankedMatches(query, words, 12));
  }
}
BENCHMARK_CAPTURE(rankAll, selective, u"book dent")->Unit(benchmark::kMillisecond);

}  // namespace
