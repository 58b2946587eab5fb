/*
 * Checks how an entry's copies share their rare fields and how a list of entries is sorted by
 * line. Entries are copied first and written through their setters afterwards, so each expectation
 * compares a written copy with one left alone. Equality is by value throughout, while box sharing
 * is asked for separately through the `rare` member. The sort test gives each entry a content made
 * from its id, which ties the two together after reordering.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/values/ResolutionEntry.h"

namespace kestrow::resolution {
namespace {

using Entry = ResolutionEntry<int64_t>;

// Gives one digit character, so the value must lie in 0 to 9; the ids 1 to 6 used below become
// u'1' to u'6'.
char16_t digit(int64_t value) { return static_cast<char16_t>(u'0' + value); }

// The rare fields of entries that share one box: a write to one entry leaves the others alone,
// and an entry whose rare fields are all unset again equals one that never set any. A display
// content is the entry's own and takes no box of rare fields; a write to either keeps the other.
TEST(ResolutionEntry, rareFieldsAreWrittenPerEntryAndCompareByValue) {
  Entry first{
      .id = 1, .line = 1, .content = u"eggs", .rare = EntryRareFields{.blockName = u"Shop"}};
  Entry second = first;
  ASSERT_TRUE(second.rare.sharesWith(first.rare));

  // A display leaves the block's box shared.
  Entry shown = first;
  shown.setDisplayContent(u"eggs!");
  EXPECT_TRUE(shown.rare.sharesWith(first.rare));
  EXPECT_EQ(shown.displayContent(), kf::Text(u"eggs!"));
  EXPECT_EQ(shown.blockName(), kf::Text(u"Shop"));
  EXPECT_NE(shown, first);

  // Branches from the copy with a display, so both kinds of field are set at once and then unset
  // one at a time.
  Entry redirected = shown;
  redirected.setDestination(u"Later");
  EXPECT_EQ(redirected.displayContent(), kf::Text(u"eggs!"));
  EXPECT_EQ(shown.destination(), std::nullopt);
  redirected.setDisplayContent(std::nullopt);
  EXPECT_EQ(redirected.destination(), kf::Text(u"Later"));
  EXPECT_EQ(redirected.blockName(), kf::Text(u"Shop"));
  EXPECT_EQ(shown.displayContent(), kf::Text(u"eggs!"));
  // Only the block name is left now, so the entry equals `first` again although it was written
  // twice in between.
  redirected.setDestination(std::nullopt);
  EXPECT_EQ(redirected, first);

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
    // False only for the display content, which must leave `rare` empty even while it is set.
    bool boxed = true;
  };
  // The directive words are set to an empty list, which still counts as set: the entry then
  // differs from one without any.
  const Case cases[] = {
      {.name = "block name",
       .set = [](Entry& e) { e.setBlockName(u"Shop"); },
       .unset = [](Entry& e) { e.setBlockName(std::nullopt); }},
      {.name = "display",
       .set = [](Entry& e) { e.setDisplayContent(u"eggs"); },
       .unset = [](Entry& e) { e.setDisplayContent(std::nullopt); },
       .boxed = false},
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
    EXPECT_EQ(entry.rare.isEmpty(), !c.boxed);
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
    entries.push_back(
        {.id = id, .line = entryLine(lines[id - 1]), .content = kf::Text(1, digit(id))});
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
