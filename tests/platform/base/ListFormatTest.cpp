/*
 * Checks that formatList joins texts by the conventions of the given locale, from an empty list up
 * to three items.
 */
#include <gtest/gtest.h>

#include "platform/base/ListFormat.h"

namespace kf {
namespace {

TEST(ListFormat, joinsWithTheLanguagesConjunction) {
  // Three English items take a comma before "and"; two take none.
  const struct {
    const char* locale;
    std::vector<Text> items;
    TextView joined;
  } cases[] = {
      {"en_US", {}, u""},
      {"en_US", {u"x"}, u"x"},
      {"en_US", {u"A", u"B"}, u"A and B"},
      {"en_US", {u"A", u"B", u"C"}, u"A, B, and C"},
      {"de_DE", {u"A", u"B"}, u"A und B"},
      {"fr_FR", {u"A", u"B"}, u"A et B"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.locale);
    EXPECT_EQ(formatList(test.items, test.locale), test.joined);
  }
}

}  // namespace
}  // namespace kf
