#include <cstdint>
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

// Task-like lines of three to six words drawn from a fixed vocabulary, deterministic.
std::vector<kf::Text> taskTexts() {
  static const char16_t* const vocabulary[] = {
      u"call",   u"mom",      u"buy",     u"milk",    u"project", u"plan",    u"review",
      u"report", u"email",    u"team",    u"Crème",   u"brûlée",  u"fix",     u"bug",
      u"deploy", u"server",   u"write",   u"draft",   u"meeting", u"notes",   u"pay",
      u"rent",   u"book",     u"flight",  u"prepare", u"slides",  u"update",  u"budget",
      u"plant",  u"garden",   u"program", u"planet",  u"clean",   u"kitchen", u"order",
      u"pizza",  u"schedule", u"dentist", u"renew",   u"passport"};
  constexpr uint64_t vocabularySize = std::size(vocabulary);
  std::vector<kf::Text> texts;
  texts.reserve(candidateCount);
  uint64_t state = 0x9e3779b97f4a7c15ULL;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int64_t i = 0; i < candidateCount; ++i) {
    kf::Text text;
    const uint64_t words = 3 + next() % 4;
    for (uint64_t w = 0; w < words; ++w) {
      if (w > 0) text += u' ';
      text += vocabulary[next() % vocabularySize];
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<FuzzyCandidateIndex<int64_t>::Candidate> candidates() {
  std::vector<FuzzyCandidateIndex<int64_t>::Candidate> result;
  const auto texts = taskTexts();
  for (int64_t i = 0; i < candidateCount; ++i) {
    result.push_back({.id = i, .line = i, .words = FuzzyMatcher::words(texts[i])});
  }
  return result;
}

void buildIndex(benchmark::State& state) {
  const auto input = candidates();
  for (auto _ : state) {
    FuzzyCandidateIndex<int64_t> index(input);
    benchmark::DoNotOptimize(index.count());
  }
}
BENCHMARK(buildIndex)->Unit(benchmark::kMillisecond);

// The autocomplete path: narrow with the index, then rank the survivors.
void queryAndRank(benchmark::State& state) {
  const FuzzyCandidateIndex<int64_t> index(candidates());
  const kf::Text query = u"pro pl";
  for (auto _ : state) {
    const auto survivors = index.superset(FuzzyMatcher::words(query), std::nullopt);
    std::vector<WordList> words;
    words.reserve(survivors.size());
    for (const auto* candidate : survivors) words.push_back(candidate->words);
    benchmark::DoNotOptimize(FuzzyMatcher::rankedMatches(query, words, 12));
  }
}
BENCHMARK(queryAndRank)->Unit(benchmark::kMillisecond);

// Ranking every candidate without the index, for comparison.
void rankAll(benchmark::State& state) {
  std::vector<WordList> words;
  for (auto& candidate : candidates()) words.push_back(std::move(candidate.words));
  for (auto _ : state) {
    benchmark::DoNotOptimize(FuzzyMatcher::rankedMatches(u"pro pl", words, 12));
  }
}
BENCHMARK(rankAll)->Unit(benchmark::kMillisecond);

}  // namespace
