/*
 * Times writing a JSON document compactly, writing it pretty with sorted keys, and parsing it and
 * reading its fields back. All three start from the same generated document, whose entry count is
 * the benchmark's argument. It is built before the timed loop, so its construction isn't counted.
 */
#include <string>

#include <benchmark/benchmark.h>

#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace {

// A metadata-store-like document: a few hundred entries with strings, numbers and Base64.
kf::Json makeDocument(int entries) {
  kf::JsonArray array;
  array.reserve(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    // The values follow from the index, so each run gets the same text: entry 20 lies in folder 3,
    // has size 1020 and is pinned.
    array.push_back(kf::Json(kf::JsonObject{
        {"path", kf::Json("Notes/folder " + std::to_string(i % 17) + "/note " + std::to_string(i))},
        {"modified", kf::Json(7.5e8 + i * 0.125)},
        {"size", kf::Json(int64_t{1000} + i)},
        {"hash", kf::Json("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=")},
        {"pinned", kf::Json(i % 5 == 0)},
    }));
  }
  return kf::Json(
      kf::JsonObject{{"schemaVersion", kf::Json(1)}, {"entries", kf::Json(std::move(array))}});
}

void writeCompact(benchmark::State& state) {
  kf::Json document = makeDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kf::writeJson(document));
}
BENCHMARK(writeCompact)->Arg(300);

void writePrettySorted(benchmark::State& state) {
  kf::Json document = makeDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kf::writeJson(
        document, {.style = kf::JsonStyle::pretty, .keyOrder = kf::JsonKeyOrder::sorted}));
  }
}
BENCHMARK(writePrettySorted)->Arg(300);

void parseAndRead(benchmark::State& state) {
  std::string text = *kf::writeJson(makeDocument(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // Parsed anew in each iteration, so the time covers the parse as well as the reads.
    auto document = kf::parseJson(text);
    auto root = kf::JsonReader::object(*document);
    auto entries = root->req<std::vector<kf::JsonReader>>("entries");
    // Summed and handed over below so that the integer reads can't be dropped as unused.
    int64_t total = 0;
    for (const kf::JsonReader& entry : *entries) {
      total += *entry.req<int64_t>("size");
      benchmark::DoNotOptimize(entry.req<kf::Data>("hash"));
      benchmark::DoNotOptimize(entry.req<std::string>("path"));
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parseAndRead)->Arg(300);

}  // namespace
