/*
 * Checks that the default category lists agree in their two forms, JSON text constants and lists
 * of raw type names. One table pairs the forms, decodes the text and compares, and then the
 * literal contents are pinned.
 */
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/DisplayDefaults.h"
#include "core/markup/ItemType.h"
#include "platform/base/JsonReader.h"

namespace {

namespace DisplayDefaults = kestrow::markup::DisplayDefaults;

TEST(DisplayDefaults, textConstantsDecodeToTheListConstants) {
  struct Case {
    std::string_view json;
    // Held by reference, so the accessors have to return lists that outlive this table.
    const std::vector<kf::Text>& list;
  };
  const std::vector<Case> cases{
      {DisplayDefaults::JSON::upliftedCategories, DisplayDefaults::upliftedCategories()},
      {DisplayDefaults::JSON::downcastCategories, DisplayDefaults::downcastCategories()},
      {DisplayDefaults::JSON::hiddenCategories, DisplayDefaults::hiddenCategories()},
      {DisplayDefaults::JSON::categoryOrder, DisplayDefaults::categoryOrder()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.json));
    const auto json = kf::parseJson(c.json);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(kf::JsonDecode<std::vector<kf::Text>>::decode(*json, ""), c.list);
    // Comparing the two forms would not catch a misspelling made in both, so the names are also
    // looked up as item types.
    for (const kf::Text& raw : c.list) EXPECT_TRUE(kestrow::markup::itemTypeFromRawValue(raw));
  }
  EXPECT_EQ(DisplayDefaults::upliftedCategories(),
            (std::vector<kf::Text>{u"task", u"highlight", u"quotation"}));
  EXPECT_EQ(DisplayDefaults::downcastCategories(), (std::vector<kf::Text>{u"footnote-definition"}));
  EXPECT_TRUE(DisplayDefaults::hiddenCategories().empty());
  EXPECT_TRUE(DisplayDefaults::categoryOrder().empty());
}

}  // namespace
