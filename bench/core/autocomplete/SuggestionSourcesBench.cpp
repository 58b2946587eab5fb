/*
 * Measures how long the autocomplete sources take to answer a short fixed query. The three sources
 * without table data get one call per iteration, while the table formula source gets two over
 * column and row names built beforehand.
 */
#include <vector>

#include <benchmark/benchmark.h>

#include "core/autocomplete/CodeLanguageSource.h"
#include "core/autocomplete/MathSymbolSource.h"
#include "core/autocomplete/ReservedKeySource.h"
#include "core/autocomplete/TableFormulaSource.h"
#include "platform/base/Text.h"

// Each source runs on the main thread once per keystroke, with the dispatcher's limit of 12.
namespace {

using namespace kestrow::autocomplete;

constexpr int64_t dispatcherLimit = 12;

void codeLanguage(benchmark::State& state) {
  // The source is constructed inside the loop, so its construction counts in the time;
  // DoNotOptimize keeps the compiler from dropping the unused result.
  for (auto _ : state)
    benchmark::DoNotOptimize(CodeLanguageSource{}.suggestions(u"c", dispatcherLimit));
}
BENCHMARK(codeLanguage);

void mathSymbol(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(MathSymbolSource{}.suggestions(u"m", dispatcherLimit));
}
BENCHMARK(mathSymbol);

void reservedKey(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(ReservedKeySource{}.suggestions(u"a", dispatcherLimit));
}
BENCHMARK(reservedKey);

// A table of n columns and 10n rows, the query matching many of them.
void tableFormula(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::vector<kf::Text> columns;
  std::vector<kf::Text> rowKeys;
  for (int i = 0; i < n; ++i) columns.push_back(u"Column " + kf::toUtf16(std::to_string(i)));
  for (int i = 0; i < 10 * n; ++i) rowKeys.push_back(u"Row" + kf::toUtf16(std::to_string(i)));
  // The names are built before this loop, so their allocation stays out of the figure.
  for (auto _ : state) {
    benchmark::DoNotOptimize(TableFormulaSource{}.suggestions(
        TableFormulaCompletionTarget::columnOrFunction, u"co", columns, rowKeys, dispatcherLimit));
    // Shares the iteration with the column query, so the reported time is the sum of both.
    benchmark::DoNotOptimize(TableFormulaSource{}.suggestions(
        TableFormulaCompletionTarget::rowKey, u"r", columns, rowKeys, dispatcherLimit));
  }
}
// Arg(5) gives 5 columns and 50 row keys, Arg(20) gives 20 and 200.
BENCHMARK(tableFormula)->Arg(5)->Arg(20);

}  // namespace
