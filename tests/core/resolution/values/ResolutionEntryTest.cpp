#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/values/ResolutionEntry.h"

namespace kestrow::resolution {
namespace {

using Entry = ResolutionEntry<int64_t>;

char16_t digit(int64_t value) { return static_cast<char16_t>(u'0' + value); }

TEST(SharedText, readsAndComparesLikeTheTextItHolds) {
  const SharedText milk = kf::Text(u"buy milk");
  const SharedText copy = milk;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(copy.sharesWith(milk));
  EXPECT_EQ(&copy.text(), &milk.text());
  EXPECT_EQ(milk, SharedText(u"buy milk"));
  EXPECT_NE(milk, SharedText(u"buy oat milk"));
  EXPECT_EQ(milk, kf::Text(u"buy milk"));
  EXPECT_EQ(milk, kf::TextView(u"buy milk"));
  EXPECT_EQ(milk.size(), 8U);
  EXPECT_EQ(milk.substr(4), u"milk");
  EXPECT_EQ(milk.find(u"milk"), 4U);
  EXPECT_EQ(milk + u" @ Shop", u"buy milk @ Shop");
  EXPECT_EQ(u"to " + milk, u"to buy milk");

  // The empty text, however it is made, is one value that holds nothing.
  const SharedText none;
  for (const SharedText& empty : {none, SharedText(kf::Text()), SharedText(u"")}) {
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.sharesWith(none));
    EXPECT_EQ(empty, none);
    EXPECT_EQ(empty, kf::Text());
    EXPECT_NE(empty, milk);
  }
}

// A text made from one its owner keeps shares that owner and copies nothing, so that entries
// read from one item share its text, and outlives the owner's other holders; a null or empty
// text holds nothing, as every empty text.
TEST(SharedText, sharesTheOwnedTextItIsMadeFrom) {
  auto owned = std::make_shared<const kf::Text>(u"a text long enough to live on the heap");
  std::optional<SharedText> first(SharedText{owned});
  const SharedText second(owned);
  const SharedText copied = *first;
  EXPECT_TRUE(first->sharesWith(second));
  EXPECT_TRUE(copied.sharesWith(second));
  // One hold of the owner for each text made from it: copies share their text's.
  EXPECT_EQ(owned.use_count(), 3);
  EXPECT_EQ(*first, SharedText(*owned));
  EXPECT_FALSE(first->sharesWith(SharedText(*owned)));
  first.reset();
  owned.reset();
  EXPECT_EQ(second, u"a text long enough to live on the heap");
  EXPECT_EQ(copied, second);

  for (const SharedText& empty : {SharedText(std::shared_ptr<const kf::Text>()),
                                  SharedText(std::make_shared<const kf::Text>())}) {
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.sharesWith(SharedText()));
    EXPECT_EQ(empty, kf::Text());
  }
}

// The rare fields of entries that share one box: a write to one entry leaves the others alone,
// and an entry whose rare fields are all unset again equals one that never set any.
TEST(ResolutionEntry, rareFieldsAreWrittenPerEntryAndCompareByValue) {
  Entry first{
      .id = 1, .line = 1, .content = u"eggs", .rare = EntryRareFields{.blockName = u"Shop"}};
  Entry second = first;
  ASSERT_TRUE(second.rare.sharesWith(first.rare));

  second.setDestination(u"Later");
  EXPECT_EQ(first.destination(), std::nullopt);
  EXPECT_EQ(second.destination(), kf::Text(u"Later"));
  EXPECT_EQ(second.blockName(), kf::Text(u"Shop"));
  EXPECT_NE(first, second);

  second.setDestination(std::nullopt);
  EXPECT_EQ(first, second);

  struct Case {
    const char* name;
    void (*set)(Entry&);
    void (*unset)(Entry&);
  };
  const Case cases[] = {
      {.name = "block name",
       .set = [](Entry& e) { e.setBlockName(u"Shop"); },
       .unset = [](Entry& e) { e.setBlockName(std::nullopt); }},
      {.name = "display",
       .set = [](Entry& e) { e.setDisplayContent(u"eggs"); },
       .unset = [](Entry& e) { e.setDisplayContent(std::nullopt); }},
      {.name = "destination",
       .set = [](Entry& e) { e.setDestination(u"Later"); },
       .unset = [](Entry& e) { e.setDestination(std::nullopt); }},
      {.name = "directive words",
       .set = [](Entry& e) { e.setCachedDirectiveWords(std::vector<kf::Text>{}); },
       .unset = [](Entry& e) { e.setCachedDirectiveWords(std::nullopt); }},
      {.name = "location",
       .set = [](Entry& e) { e.setScopeLocation(u"Home"); },
       .unset = [](Entry& e) { e.setScopeLocation(std::nullopt); }},
  };
  const Entry plain{.id = 2, .line = 2, .content = u"oat"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entry entry = plain;
    c.set(entry);
    EXPECT_FALSE(entry.rare.isEmpty());
    EXPECT_NE(entry, plain);
    c.unset(entry);
    EXPECT_TRUE(entry.rare.isEmpty());
    EXPECT_EQ(entry, plain);
  }
}

TEST(ResolutionEntry, stableSortByLineKeepsTheOrderOfEntriesOnOneLine) {
  const int64_t lines[] = {5, 3, 5, 1, 3, 5};
  std::vector<Entry> entries;
  for (int64_t id = 1; id <= 6; ++id) {
    entries.push_back({.id = id, .line = lines[id - 1], .content = kf::Text(1, digit(id))});
  }
  stableSortByLine(entries);
  std::vector<int64_t> ids;
  for (const Entry& entry : entries) {
    ids.push_back(entry.id);
    EXPECT_EQ(entry.content, kf::Text(1, digit(entry.id)));
  }
  EXPECT_EQ(ids, (std::vector<int64_t>{4, 2, 5, 1, 3, 6}));
}

}  // namespace
}  // namespace kestrow::resolution
