// How much memory a long note takes: the live heap bytes of its tree after a build, and the
// peak live heap bytes while the note is read, built and fully resolved, next to the size of
// the note's file. Every heap allocation of the process goes through the counting operators
// below, so the figures are exact for this run and do not depend on the allocator's caching.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Fs.h"

namespace {

std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};
// The peak since the last phase of a resolve ended, for the per-phase breakdown.
std::atomic<int64_t> phasePeakBytes{0};
std::atomic<int64_t> allocations{0};

void* counted(void* block) {
  if (block == nullptr) return nullptr;
  const auto size = static_cast<int64_t>(malloc_usable_size(block));
  const int64_t now = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
  int64_t peak = peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  int64_t phasePeak = phasePeakBytes.load(std::memory_order_relaxed);
  while (now > phasePeak &&
         !phasePeakBytes.compare_exchange_weak(phasePeak, now, std::memory_order_relaxed)) {
  }
  allocations.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* allocate(std::size_t size) {
  void* block = counted(std::malloc(size == 0 ? 1 : size));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted(std::malloc(size == 0 ? 1 : size));
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

namespace {

using namespace kestrow;

constexpr double mebibyte = 1024.0 * 1024.0;

const document::DocumentBuilder& builder() {
  static const document::DocumentBuilder instance(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  return instance;
}

std::string notePath(int64_t lines) {
  return std::string(KESTROW_DOCUMENT_MEMORY_NOTES) + "/generated-" + std::to_string(lines) +
         ".kestrow";
}

// The phases of a resolve that get their own figures; the core's own steps count to `core`.
constexpr std::array<std::pair<resolution::ResolvePhase, const char*>, 5> reportedPhases{{
    {resolution::ResolvePhase::extract, "extract"},
    {resolution::ResolvePhase::maintain, "maintain"},
    {resolution::ResolvePhase::core, "core"},
    {resolution::ResolvePhase::scope, "scope"},
    {resolution::ResolvePhase::apply, "apply"},
}};

// One iteration: the note read, built and resolved from nothing. The parser's caches and the
// shared display memo are warmed by a first build and resolve outside the measurement, then the
// memo is emptied, as when a note is opened.
void BM_NoteMemory(benchmark::State& state) {
  const std::string path = notePath(state.range(0));
  std::error_code error;
  const auto fileBytes = static_cast<double>(std::filesystem::file_size(path, error));
  if (error || fileBytes == 0) {
    state.SkipWithError("the generated note is missing");
    return;
  }
  const resolution::ResolveSettings settings;
  {
    auto warm = builder().build(kf::readTextFile(path).value_or(kf::Text()),
                                document::DocumentID{u"bench"});
    benchmark::DoNotOptimize(resolution::resolve(*warm, settings).output);
  }
  double treeBytes = 0;
  double treeAllocations = 0;
  double buildPeak = 0;
  double resolvePeak = 0;
  double keptByResolve = 0;
  // Per reported phase of the resolve: the peak while it ran and the bytes live when it ended,
  // both above the built tree. Kept in place, so that noting them allocates nothing.
  std::array<std::pair<double, double>, reportedPhases.size()> phases{};
  int64_t phaseBase = 0;
  const resolution::ResolvePhaseTimer phaseTimer = [&](double, resolution::ResolvePhase phase) {
    for (std::size_t k = 0; k < reportedPhases.size(); ++k) {
      if (reportedPhases[k].first != phase) continue;
      const int64_t live = liveBytes.load();
      phases[k] = {static_cast<double>(phasePeakBytes.load() - phaseBase),
                   static_cast<double>(live - phaseBase)};
      phasePeakBytes.store(live);
    }
  };
  for (auto _ : state) {
    resolution::ResolutionDisplayMemo::shared().clearEntries();
    const int64_t base = liveBytes.load();
    peakBytes.store(base);
    const kf::Text text = kf::readTextFile(path).value_or(kf::Text());
    const int64_t withText = liveBytes.load();
    const int64_t allocationsBefore = allocations.load();
    auto tree = builder().build(text, document::DocumentID{u"bench"});
    treeBytes = static_cast<double>(liveBytes.load() - withText);
    treeAllocations = static_cast<double>(allocations.load() - allocationsBefore);
    buildPeak = static_cast<double>(peakBytes.load() - base);
    const int64_t withTree = liveBytes.load();
    phaseBase = withTree;
    phasePeakBytes.store(withTree);
    {
      auto result = resolution::resolve(*tree, settings, phaseTimer);
      benchmark::DoNotOptimize(result.output);
      resolvePeak = static_cast<double>(peakBytes.load() - base);
    }
    // What outlives the resolve's result: the marks and caches it left on the nodes, and the
    // shared display memo.
    keptByResolve = static_cast<double>(liveBytes.load() - withTree);
  }
  state.counters["noteMiB"] = fileBytes / mebibyte;
  state.counters["treeMiB"] = treeBytes / mebibyte;
  state.counters["treeBytesPerLine"] = treeBytes / static_cast<double>(state.range(0));
  state.counters["treeAllocations"] = treeAllocations;
  state.counters["buildPeakMiB"] = buildPeak / mebibyte;
  state.counters["peakMiB"] = resolvePeak / mebibyte;
  state.counters["keptByResolveMiB"] = keptByResolve / mebibyte;
  state.counters["peakRatio"] = resolvePeak / fileBytes;
  state.counters["treeRatio"] = treeBytes / fileBytes;
  for (std::size_t k = 0; k < reportedPhases.size(); ++k) {
    const std::string name = reportedPhases[k].second;
    state.counters[name + "PeakMiB"] = phases[k].first / mebibyte;
    state.counters[name + "LiveMiB"] = phases[k].second / mebibyte;
  }
}
BENCHMARK(BM_NoteMemory)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
