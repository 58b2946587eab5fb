// The hot paths of math evaluation: unit and function look-ups happen for every name a line
// mentions, aggregates run over whole table columns.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/math/ExpressionParser.h"
#include "core/math/FormulaClock.h"
#include "core/math/LaTeXEmitter.h"
#include "core/math/MathEvaluator.h"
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

// One math line as a note shows it: parse, units, a function and a conversion.
void evaluateLine(benchmark::State& state) {
  const FormulaClock clock;
  const MathEvaluator evaluator(MathInputConvention::canonical, clock);
  for (auto _ : state) {
    benchmark::DoNotOptimize(evaluator.evaluate("(3 km + 500 m) * 2 + max(1, 2, 3) km to mi"));
  }
}
BENCHMARK(evaluateLine);

// A block of 100 lines with variables under an aggregate.
void evaluateBlock(benchmark::State& state) {
  const FormulaClock clock;
  const MathEvaluator evaluator(MathInputConvention::canonical, clock);
  std::vector<std::string> lines = {"rate = 1.5"};
  for (int i = 1; i < 100; ++i) lines.push_back(std::to_string(i) + " * rate + 1");
  for (auto _ : state) {
    benchmark::DoNotOptimize(evaluator.evaluateBlock(lines, std::nullopt, std::string("sum")));
  }
}
BENCHMARK(evaluateBlock);

void convertToLaTeX(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(LaTeXEmitter::convert("-(1+2)^2 * sqrt(pi) / max(1, 2, 3)",
                                                   MathInputConvention::canonical));
  }
}
BENCHMARK(convertToLaTeX);

}  // namespace
