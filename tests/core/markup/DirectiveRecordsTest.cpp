/*
 * Checks how the text of a directive is split into records. A location is either a heading or a
 * type prefix with an optional block name; a find directive is a term with an optional replacement
 * after `|` and an optional location after `@`. The tables compare whole records, so a field that
 * a case does not list must keep its default value.
 */
#include <gtest/gtest.h>

#include "core/markup/DirectiveLocation.h"
#include "core/markup/FindDirective.h"
#include "core/markup/ParsedLine.h"
#include "core/markup/PrefixMapping.h"

namespace {

namespace markup = kestrow::markup;
using markup::DirectiveLocation;
using markup::FindDirective;
using markup::ItemType;
using markup::PrefixMapping;

TEST(DirectiveLocation, readsHeadingsTypesAndBlockNames) {
  struct Case {
    kf::TextView text;
    DirectiveLocation expected;
  };
  // A prefix counts only when it stands alone or a space follows it, so `+x` is a heading. Spaces
  // after a lone `+` give the type without a block name.
  const Case cases[] = {
      {u"Groceries", {.heading = u"Groceries"}},
      {u"", {.heading = u""}},
      {u"+", {.type = ItemType::task}},
      {u"+ Weekly", {.blockName = u"Weekly", .type = ItemType::task}},
      {u"+    ", {.type = ItemType::task}},
      {u"+x", {.heading = u"+x"}},
      {u"\\ Raw", {.blockName = u"Raw", .type = ItemType::escape}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    DirectiveLocation expected = c.expected;
    // The record keeps its source text unchanged, trailing spaces included, so the expectation is
    // filled in from the input.
    expected.rawText = kf::Text(c.text);
    EXPECT_EQ(DirectiveLocation::parse(c.text, PrefixMapping::defaultMapping()), expected);
  }
}

TEST(FindDirective, splitsTermReplacementTargetAndLocation) {
  struct Case {
    kf::TextView text;
    bool ignoreLocation;
    FindDirective expected;
  };
  // The split is at the last ` | `, so `a | b | c` searches for `a | b`. A separator with nothing
  // on one side is part of the term: `a |  ` searches for `a |`. With the location ignored, `@
  // Shopping` stays in the replacement. A backslash directly before `+ ` makes the prefix literal
  // and is itself removed, but before a plain word it stays.
  const Case cases[] = {
      {u"milk | bread @ Shopping",
       false,
       {.searchTerm = u"milk",
        .replacement = u"bread",
        .locationHeading = u"Shopping",
        .hasLocationClause = true}},
      {u"milk | bread @ Shopping",
       true,
       {.searchTerm = u"milk", .replacement = u"bread @ Shopping"}},
      {u"milk @   ", false, {.searchTerm = u"milk @"}},
      {u"a | b | c", false, {.searchTerm = u"a | b", .replacement = u"c"}},
      {u"a |  ", false, {.searchTerm = u"a |"}},
      {u" | b", false, {.searchTerm = u"| b"}},
      {u"+ milk", false, {.searchTerm = u"milk", .targetType = ItemType::task}},
      {u"+milk", false, {.searchTerm = u"+milk"}},
      {u"\\+ milk", false, {.searchTerm = u"+ milk"}},
      {u"\\ milk", false, {.searchTerm = u"milk", .targetType = ItemType::escape}},
      {u"\\milk", false, {.searchTerm = u"\\milk"}},
      {u"\\", false, {.searchTerm = u"\\"}},
      {u"+ milk @ + Weekly",
       false,
       {.searchTerm = u"milk",
        .targetType = ItemType::task,
        .locationBlockName = u"Weekly",
        .locationType = ItemType::task,
        .hasLocationClause = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    FindDirective expected = c.expected;
    expected.lineNumber = 4;
    EXPECT_EQ(
        FindDirective::parse(c.text, PrefixMapping::defaultMapping(), 4, true, c.ignoreLocation),
        expected);
  }
}

TEST(FindDirective, offersASecondReadingOnlyWhenTheClauseChangesTheTerm) {
  const auto& mapping = PrefixMapping::defaultMapping();
  const auto clause = FindDirective::parseBothReadings(u"milk @ Shopping", mapping, 1, true);
  EXPECT_EQ(clause.first.searchTerm, u"milk");
  EXPECT_EQ(clause.first.locationHeading, u"Shopping");
  ASSERT_TRUE(clause.second);
  EXPECT_EQ(clause.second->searchTerm, u"milk @ Shopping");
  EXPECT_FALSE(clause.second->hasLocationClause);

  // Ignoring the clause here would alter only the replacement, to `bread @ Shopping`; the term is
  // `milk` either way, so there is no second reading.
  EXPECT_FALSE(
      FindDirective::parseBothReadings(u"milk | bread @ Shopping", mapping, 1, true).second);
  EXPECT_FALSE(FindDirective::parseBothReadings(u"milk", mapping, 1, true).second);
}

TEST(FindDirective, searchesTheDisplayTextOfEmphasisedTerms) {
  const auto& mapping = PrefixMapping::defaultMapping();
  // The fourth argument decides: false strips the emphasis markers from the term, true keeps them
  // as typed.
  EXPECT_EQ(FindDirective::parse(u"**milk** | bread", mapping, 0, false, false).searchTerm,
            u"milk");
  EXPECT_EQ(FindDirective::parse(u"**milk** | bread", mapping, 0, true, false).searchTerm,
            u"**milk**");
  // The markers go before the target type is read, so an emphasised prefix still targets.
  const FindDirective targeted = FindDirective::parse(u"+ *milk*", mapping, 0, false, false);
  EXPECT_EQ(targeted.searchTerm, u"milk");
  EXPECT_EQ(targeted.targetType, ItemType::task);
}

// Reading back is case-sensitive, so `Item` gives no scope.
TEST(DirectiveScope, rawValues) {
  EXPECT_EQ(markup::rawValue(markup::DirectiveScope::block), u"block");
  EXPECT_EQ(markup::directiveScopeFromRawValue(u"item"), markup::DirectiveScope::item);
  EXPECT_EQ(markup::directiveScopeFromRawValue(u"Item"), std::nullopt);
}

}  // namespace
