/*
 * Checks the display text of item types in two ways: a table pins exact strings for chosen types,
 * and a sweep over allItemTypes() requires non-empty text and distinct names.
 */
#include <set>

#include <gtest/gtest.h>

#include "app/settings/markup/ItemTypeNames.h"

namespace kestrow::settings {
namespace {

using markup::ItemType;

TEST(ItemTypeNames, namesAndDescriptionsKeepTheirOwnSpelling) {
  struct Case {
    ItemType type;
    std::u16string_view name;
    std::u16string_view description;
  };
  // Name and description differ in wording or only in capitals, as in "Horizontal Rule" and
  // "Horizontal rule", so swapping the two lookups fails here.
  const Case cases[] = {
      {ItemType::footnoteDefinition, u"Footnote", u"Footnote definition"},
      {ItemType::quotation, u"Quote", u"Quotation"},
      {ItemType::writeTo, u"Write To", u"Create item in section"},
      {ItemType::horizontalRule, u"Horizontal Rule", u"Horizontal rule"},
      {ItemType::media, u"Media", u"Media"},
      {ItemType::find, u"Find", u"Search & replace"},
      {ItemType::escape, u"Escape", u"Literal text"},
      {ItemType::plainText, u"Plain Text", u"Plain paragraph"},
  };
  for (const Case& c : cases) {
    // Adds the type's raw value to failure messages, since the loop shares the same expectation
    // lines.
    SCOPED_TRACE(std::string(markup::rawValueUtf8(c.type)));
    EXPECT_EQ(displayName(c.type), c.name);
    EXPECT_EQ(displayDescription(c.type), c.description);
  }
}

TEST(ItemTypeNames, everyTypeHasItsOwnName) {
  std::set<kf::Text> names;
  for (ItemType type : markup::allItemTypes()) {
    SCOPED_TRACE(std::string(markup::rawValueUtf8(type)));
    EXPECT_FALSE(displayName(type).empty());
    EXPECT_FALSE(displayDescription(type).empty());
    names.insert(displayName(type));
  }
  // The set drops duplicates, so two types sharing one name would leave it one short of
  // itemTypeCount.
  EXPECT_EQ(names.size(), markup::itemTypeCount);
}

}  // namespace
}  // namespace kestrow::settings
