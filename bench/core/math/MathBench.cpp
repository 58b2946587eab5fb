// The hot paths of math evaluation: unit and function look-ups happen for every name a line
// mentions, aggregates run over whole table columns.
#include <vector>

#include <benchmark/benchmark.h>

#include "core/math/FormulaClock.h"
#include "core/math/MathFunctions.h"
#include "core/math/UnitRegistry.h"
#include "core/math/Value.h"
#include "platform/base/TimeZone.h"

namespace {

using namespace kestrow::math;

void unitLookup(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(UnitRegistry::lookup(std::string_view(" Kilometers ")));
  }
}
BENCHMARK(unitLookup);

void functionLookup(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MathFunctions::lookup(std::string_view("MEAN")));
}
BENCHMARK(functionLookup);

void addConvertedQuantities(benchmark::State& state) {
  const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  const Value a = Value::quantity(1, *UnitRegistry::lookup(std::string_view("km")));
  const Value b = Value::quantity(500, *UnitRegistry::lookup(std::string_view("m")));
  for (auto _ : state) benchmark::DoNotOptimize(Value::add(a, b, calendar));
}
BENCHMARK(addConvertedQuantities);

void aggregateColumn(benchmark::State& state) {
  const FormulaClock clock;
  const Unit grams = *UnitRegistry::lookup(std::string_view("g"));
  std::vector<Value> cells;
  for (int i = 0; i < state.range(0); ++i) cells.push_back(Value::quantity(i % 97, grams));
  const std::vector<Value> arguments = {Value::series(cells)};
  const MathFunction& median = *MathFunctions::lookup(std::string_view("median"));
  for (auto _ : state) benchmark::DoNotOptimize(MathFunctions::apply(median, arguments, clock));
}
BENCHMARK(aggregateColumn)->Arg(1000)->Arg(100000);

void moveDate(benchmark::State& state) {
  const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  const FormulaDate start = *FormulaDate::make(2024, 3, 1);
  for (auto _ : state) benchmark::DoNotOptimize(start.adding(45, calendar));
}
BENCHMARK(moveDate);

}  // namespace
