/*
 * Checks in one table how ftsMatchExpression splits terms at whitespace and quotes each word, so
 * that OR, NEAR, * and a leading - are searched as text and not read as query operators.
 */
#include <vector>

#include <gtest/gtest.h>

#include "app/automation/SearchTerms.h"

namespace kestrow::automation {
namespace {

TEST(SearchTerms, makesEveryWordAQuotedPrefixPhrase) {
  struct Case {
    std::vector<std::string> terms;
    // Empty when the terms hold no word at all, blank terms included.
    std::optional<std::string> query;
  };
  const Case cases[] = {
      {{"plan"}, "\"plan\"*"},
      {{"plan", "week"}, "\"plan\"* \"week\"*"},
      {{"two words", ""}, "\"two\"* \"words\"*"},
      {{"say \"hi\""}, "\"say\"* \"\"\"hi\"\"\"*"},
      {{"a OR b", "NEAR(x)", "*", "-c", "col:d"},
       "\"a\"* \"OR\"* \"b\"* \"NEAR(x)\"* \"*\"* \"-c\"* \"col:d\"*"},
      {{"\xff"}, "\"\xef\xbf\xbd\"*"},
      {{}, std::nullopt},
      {{"", "  \t"}, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.query.value_or("none"));
    EXPECT_EQ(ftsMatchExpression(test.terms), test.query);
  }
}

}  // namespace
}  // namespace kestrow::automation
