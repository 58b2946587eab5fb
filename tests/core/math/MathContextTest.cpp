/*
 * Checks how a MathContext finds a name among its variables, the constants, the names it withholds
 * from the resolver, and the resolver callbacks. The tests share one context whose callbacks
 * answer nearly any name, so "none" shows that an answer was held back. Results are flattened to
 * text so that values, series, absences and errors fit in one table.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/MathContext.h"
#include "core/math/MathFunctions.h"
#include "tests/core/math/MathTestSupport.h"

namespace kestrow::math {
namespace {

using namespace kestrow::math::mathtest;
using Position = MathContext::IdentifierPosition;

// A failure becomes its message, a lookup that found nothing becomes "none", and a found value
// becomes its description.
std::string describeResolved(const MathResult<std::optional<Value>>& result) {
  if (!result) return result.error().message;
  return *result ? mathtest::describe(**result) : "none";
}

// A resolver that lends every name: "sum", "e" and "Price" as columns, "Broken" as a failure.
MathContext lendingContext() {
  MathContext context(
      [](std::string_view name, const Position& position) -> MathResult<std::optional<Value>> {
        // This comes before the position test, so Broken fails in every position.
        if (name == "Broken") return mathError("Broken column");
        if (!position.isValue()) return std::optional<Value>(column({s(1), s(2)}));
        // Whole returns a series even in a value position, which resolve must turn into an error.
        if (name == "Whole") return std::optional<Value>(column({s(1)}));
        return std::optional<Value>(s(100));
      },
      [](const MathContext::KeyedIdentifierReference&, const Position&)
          -> MathResult<std::optional<Value>> { return std::optional<Value>(s(7)); },
      {"Above"}, {}, {});
  context.set("X", s(3));
  // The constant e exists too; the table expects 9 for "e", so a variable wins over a constant.
  context.set("E", s(9));
  context.set("Series", column({s(1)}));
  return context;
}

TEST(MathContext, resolvesInItsOrder) {
  const MathContext context = lendingContext();
  const Position value = Position::value();
  const Position aggregate = Position::aggregateArgument("sum");
  struct Case {
    std::string name;
    Position position;
    std::string expected;
  };
  // For sum and above the resolver would return 100, so "none" proves that function names and the
  // listed extra name are kept from it.
  const std::vector<Case> cases = {
      {"x", value, "3"},
      {"X", value, "3"},
      {" x\n", value, "3"},
      {"e", value, "9"},
      {"PI", value, "3.141593"},
      {"sum", value, "none"},
      {"above", value, "none"},
      {"Series", value, "100"},  // set() refused the series: the resolver answers
      {"Price", value, "100"},
      {"Price", aggregate, "[1, 2]"},
      {"Whole", value, "column reference outside an aggregate"},
      {"Broken", value, "Broken column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describeResolved(context.resolve(c.name, c.position)), c.expected);
  }
  // Broken fails whatever position this shorter call supplies.
  EXPECT_FALSE(context.resolve("Broken").has_value());
  EXPECT_EQ(mathtest::describe(context.resolve("x").value()), "3");
}

TEST(MathContext, resolvesKeyedReferencesOnlyForUnknownColumns) {
  const MathContext context = lendingContext();
  const Position value = Position::value();
  EXPECT_EQ(describeResolved(context.resolve("Price", "Apple", value)), "7");
  // The keyed callback would answer 7 here as well; a constant or a variable in the column's place
  // must stop the lookup first.
  EXPECT_EQ(describeResolved(context.resolve("pi", "Apple", value)), "none");
  EXPECT_EQ(describeResolved(context.resolve("x", "Apple", value)), "none");
  // Here the value column is free but the key column is a function name, which is enough to refuse
  // the reference.
  EXPECT_EQ(describeResolved(context.resolve(
                MathContext::KeyedIdentifierReference{
                    .valueColumn = "Price", .keyColumn = "Avg", .rowKey = "a"},
                value)),
            "none");
  EXPECT_EQ(describeResolved(MathContext().resolve("Price", "Apple", value)), "none");
}

TEST(MathContext, knowsItsTablesAndNames) {
  EXPECT_EQ(MathContext::constants().size(), 2u);
  EXPECT_DOUBLE_EQ(MathContext::constants().at("pi"), 3.141592653589793);
  EXPECT_DOUBLE_EQ(MathContext::constants().at("e"), 2.718281828459045);
  // The 2 stands for pi and e, so this holds only while neither is also a function name.
  EXPECT_EQ(MathContext::reservedNames().size(), MathFunctions::allNames().size() + 2);
  EXPECT_TRUE(MathContext::reservedNames().contains("mean"));
  const MathContext context = lendingContext();
  for (const char* known : {"x", "PI", "Average", "ABOVE", " e "}) {
    EXPECT_TRUE(context.isKnownName(known)) << known;
  }
  // Price can be resolved but is not known: the check does not count names that only the resolver
  // can supply.
  for (const char* unknown : {"Price", "Series", ""}) {
    EXPECT_FALSE(context.isKnownName(unknown)) << unknown;
  }
}

}  // namespace
}  // namespace kestrow::math
