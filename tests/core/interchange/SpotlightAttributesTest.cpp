/*
 * Checks which parts of a note end up in its search attributes. Notes are parsed and grouped into
 * items before the attributes are built from them together with a filename; two tests pass
 * hand-made items to reach states such as an escaped heading or an exact text length.
 */
#include <vector>

#include <gtest/gtest.h>

#include "core/interchange/SpotlightAttributes.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/MetadataDueDate.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Unicode.h"

namespace kestrow::interchange {
namespace {

using markup::ItemType;
using markup::ProcessedItem;

std::vector<ProcessedItem> itemsOf(kf::TextView note) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  return markup::BlockParser::process(parser->parseText(note, {}, false), {}, false);
}

// The default filename differs from the headings used in the notes, so a title taken from the
// wrong source shows.
SpotlightAttributes attributesOf(kf::TextView note, kf::TextView filename = u"folder/note") {
  return SpotlightAttributes::build(itemsOf(note), filename);
}

// Only the heading, the first task and the last line reach the text. Metadata lines override each
// other key by key: the second one replaces a, b, c with x, y, but the alias from the first stays
// because the second sets none.
TEST(SpotlightAttributes, readsTitleTextDescriptionAndMetadataOfANote) {
  const SpotlightAttributes attributes = attributesOf(
      u"# Plan\n+ first task\n_ + removed\n/ comment\n, find\n> + move @ Home\n. + write @ Home\n"
      u": 5m\n$ tags=a, b, , c; aliases=Other name\n$ tags=x, y\nplain");
  EXPECT_EQ(attributes.title, u"Plan");
  EXPECT_EQ(attributes.textContent, u"Plan\nfirst task\nplain");
  EXPECT_EQ(attributes.description, u"first task");
  EXPECT_EQ(attributes.keywords, (std::vector<kf::Text>{u"x", u"y"}));  // the later line wins
  EXPECT_EQ(attributes.authors, std::vector<kf::Text>{u"Other name"});
  EXPECT_EQ(attributes.dueDate, std::nullopt);
}

TEST(SpotlightAttributes, fallsBackToTheFilenameAndLeavesOutWhatIsMissing) {
  EXPECT_EQ(attributesOf(u"\n\n  \n"), SpotlightAttributes{.title = u"folder/note"});
  EXPECT_EQ(attributesOf(u"", u""), SpotlightAttributes{.title = u""});
  // A list with only blank entries counts as absent, not as an empty list.
  EXPECT_EQ(attributesOf(u"$ tags=, ;aliases=").keywords, std::nullopt);
}

// The first three headings are each unfit for a different reason, and the title may come from a
// heading that follows body text.
TEST(SpotlightAttributes, onlyAHeadingWithTextGivesTheTitle) {
  const std::vector<ProcessedItem> items{
      {.type = ItemType::heading, .content = u""},
      {.type = ItemType::heading, .isEscaped = true, .content = u"escaped"},
      {.type = ItemType::heading, .isBlockDelimiter = true, .content = u"delimiter"},
      {.type = ItemType::plainText, .content = u"body"},
      {.type = ItemType::heading, .content = u"Second"},
  };
  const SpotlightAttributes attributes = SpotlightAttributes::build(items, u"name");
  EXPECT_EQ(attributes.title, u"Second");
  EXPECT_EQ(attributes.textContent, u"body\nSecond");
  // Only the unfit headings are left, so the filename is used.
  EXPECT_EQ(SpotlightAttributes::build(std::span(items).first(3), u"name").title, u"name");
}

TEST(SpotlightAttributes, descriptionKeepsTheFirstTwoHundredCharacters) {
  kf::Text long250;
  // Every other character takes two code units, so the 200 kept characters span 300 units; a cut
  // by units would end too early.
  for (int i = 0; i < 250; ++i) long250 += (i % 2 == 0) ? u"e\u0301" : u"x";
  const SpotlightAttributes attributes = SpotlightAttributes::build(
      std::vector<ProcessedItem>{{.type = ItemType::bullet, .content = long250}}, u"");
  ASSERT_TRUE(attributes.description);
  EXPECT_EQ(kf::charCount(*attributes.description), 200);
  EXPECT_EQ(*attributes.description, kf::prefixChars(long250, 200));
  EXPECT_EQ(attributes.textContent, long250);
}

TEST(SpotlightAttributes, dueDateOnlyWhenTheValueIsADate) {
  const auto expected = markup::MetadataDueDate::parse(u"2026-05-15");
  // If parsing failed, both sides of the next check would be empty and it would pass without
  // testing anything.
  ASSERT_TRUE(expected);
  EXPECT_EQ(attributesOf(u"x\n$ due=2026-05-15").dueDate, expected);
  // A value that is no date leaves the due date empty; the valid date under another key doesn't
  // replace it, and the tags on the same line are still read.
  const SpotlightAttributes undated = attributesOf(u"x\n$ due=whenever; when=2026-05-15; tags=t");
  EXPECT_EQ(undated.dueDate, std::nullopt);
  EXPECT_EQ(undated.keywords, std::vector<kf::Text>{u"t"});
}

}  // namespace
}  // namespace kestrow::interchange
