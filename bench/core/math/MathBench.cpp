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
#include "core/math/TableFormula.h"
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

// The day a table's key reads, from the system's clock and host time zone, a few times a build.
void todayOfTheSystemClock(benchmark::State& state) {
  const FormulaClock clock;
  for (auto _ : state) benchmark::DoNotOptimize(clock.today());
}
BENCHMARK(todayOfTheSystemClock);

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

// A 1,000-row table with Qty * Price in every row and a sum at the bottom, against the same
// number of literal products evaluated alone: the cost of the table machinery per formula.
using TableCell = TableFormulaEvaluator::Cell;

TableCell textCell(std::string text) { return {{TableCell::Segment::literal(std::move(text))}}; }
TableCell formulaCell(std::string expression) {
  return {{TableCell::Segment::formula(std::move(expression))}};
}

void tableOfProducts(benchmark::State& state) {
  const FormulaClock clock;
  const TableFormulaEvaluator evaluator(MathEvaluator(MathInputConvention::canonical, clock));
  const std::vector<std::string> names = {"Qty", "Price", "Total"};
  const std::vector<TableCell> header = {textCell("Qty"), textCell("Price"), textCell("Total")};
  std::vector<std::vector<TableCell>> rows;
  for (int i = 0; i < 1000; ++i) {
    rows.push_back(
        {textCell(std::to_string(i % 7 + 1)), textCell("3.5"), formulaCell("Qty * Price")});
  }
  rows.push_back({textCell(""), textCell(""), formulaCell("sum(Total)")});
  for (auto _ : state) benchmark::DoNotOptimize(evaluator.evaluateIfNeeded(names, header, rows));
}
BENCHMARK(tableOfProducts)->Unit(benchmark::kMillisecond);

void literalProductsAlone(benchmark::State& state) {
  const FormulaClock clock;
  const TableFormulaEvaluator evaluator(MathEvaluator(MathInputConvention::canonical, clock));
  const TableCell cell = formulaCell("2 * 3.5");
  for (auto _ : state) {
    for (int i = 0; i < 1001; ++i) {
      benchmark::DoNotOptimize(evaluator.displayTextWithoutColumnReferences(cell));
    }
  }
}
BENCHMARK(literalProductsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
