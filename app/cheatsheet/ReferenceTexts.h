#pragma once

#include <vector>

#include "app/cheatsheet/StyledText.h"
#include "platform/base/Text.h"

// The fixed explanations of the math and tables sections. They read no setting and hold none
// of the user's prefix characters: formulas are written with a literal "{=" whatever the math
// prefix, and the names listed are written here, not taken from the math engine's tables, so a
// function added there does not show up by itself.
namespace kestrow::cheatsheet {

// The names as monospaced pieces separated by a verbatim ", ", with no conjunction before the
// last and nothing after it. `names` is never empty.
[[nodiscard]] StyledText nameList(const std::vector<kf::Text>& names);

// "Functions like sum, avg, …, and percentile summarize lists of values."
[[nodiscard]] StyledText mathFunctionsIntro();
// The closing caption of the math section: operators, constants, the thirty functions,
// variables, unit conversion and currencies.
[[nodiscard]] StyledText mathReference();

// The paragraphs of the tables section, in the order it shows them: same-row formulas and
// quoted headers, keyed row lookups, running totals and row numbers, conditional aggregates,
// and dates (with the fixed day the example after it is resolved on).
[[nodiscard]] StyledText tableFormulaBasics();
[[nodiscard]] StyledText tableRowLookup();
[[nodiscard]] StyledText tableRunningAndSequential();
[[nodiscard]] StyledText tableConditionalAggregates();
[[nodiscard]] StyledText tableDates();

// The day the deadlines example of the tables section is shown as resolved on, whatever today
// is: its cells are fixed sample text.
inline constexpr kf::TextView tableExampleResolveDate = u"2026-08-29";

}  // namespace kestrow::cheatsheet
