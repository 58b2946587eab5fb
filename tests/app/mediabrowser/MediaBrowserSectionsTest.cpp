/*
 * Checks how the view model turns its full list into what is shown: the query string is parsed,
 * filters pick the items, and the sort mode groups and orders them into sections. filteredItems()
 * and sections() are worked out from the current settings, so most tests set them and read the
 * result directly. items() and the selection follow at refreshItems(), which the selection tests
 * call after each change. The date test supplies its own clock and calendar, so its buckets do not
 * depend on the day it runs.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "platform/base/Calendar.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/TimeZone.h"

namespace kestrow::mediabrowser {
namespace {

// The id keeps the folder while the file name is just the last part: "trip/beach.png" gets the
// file name "beach.png". Each note title doubles as the vault path, so different titles mean
// different notes.
MediaFileItem file(const std::string& name, std::vector<std::u16string> notes = {}) {
  MediaFileItem item{.id = name, .url = "/v/kestrow-media/" + name, .filename = name};
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) item.filename = name.substr(slash + 1);
  for (auto& title : notes) item.referencingNotes.push_back({.vaultPath = title, .noteTitle = title});
  return item;
}

std::vector<std::string> ids(const std::vector<MediaFileItem>& items) {
  std::vector<std::string> result;
  for (const auto& item : items) result.push_back(item.id);
  return result;
}

std::vector<std::string> sectionIds(const MediaBrowserViewModel& model) {
  std::vector<std::string> result;
  for (const auto& section : model.sections()) result.push_back(section.id);
  return result;
}

TEST(MediaSearchQuery, readsFiltersNoteFiltersAndFreeText) {
  struct Case {
    const char* query;
    MediaSearchQuery expected;
  };
  const auto words = [](const char* text) { return std::optional<std::string>(text); };
  // A filter or note word takes the value up to the next space, and the rest becomes the text.
  // Keywords ignore case, and a repeated one is replaced by the last. An unknown or empty filter
  // value stays in the text as typed, but a bare "note:" disappears. A tab does not split words.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"beach filter:ORPHANED", {.filter = MediaSearchFilter::orphaned, .text = words("beach")}},
      {"note:Trip  photo 2", {.noteFilter = words("Trip"), .text = words("photo 2")}},
      {"filter:all", {.text = words("filter:all")}},
      {"FILTER:Referenced", {.filter = MediaSearchFilter::referenced}},
      {"filter:orphaned filter:referenced", {.filter = MediaSearchFilter::referenced}},
      {"filter: Filter:Foo", {.text = words("filter: Filter:Foo")}},
      {"note:", {}},
      {"note:a NOTE:b", {.noteFilter = words("b")}},
      {"tab\there", {.text = words("tab\there")}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.query);
    EXPECT_EQ(parseMediaSearchQuery(test.query), test.expected);
  }
}

TEST(MediaBrowserFilter, searchAppliesOnlyWhileSearchingAndMatchesTheFileNameAsOnePhrase) {
  MediaBrowserViewModel model;
  // filteredItems() keeps this order; sorting happens later, in the sections.
  model.setAllItems({file("Beach Day.jpg"), file("day beach.jpg"), file("cafe.png"),
                     file("trip/beach.png", {u"Summer Trip"}), file("home.png", {u"Home"})});
  struct Case {
    const char* query;
    bool orphanedOnly;
    std::vector<std::string> expected;
  };
  // Runs of spaces collapse, so "beach  day" finds "Beach Day.jpg" but not "day beach.jpg", where
  // the words are reversed. Case is ignored but accents count: "café" misses "cafe.png". The query
  // and the orphaned-only switch must both hold, so "filter:referenced" with the switch on finds
  // nothing.
  const Case cases[] = {
      {"beach  day", false, {"Beach Day.jpg"}},
      {"café", false, {}},
      {"   ", false, {"Beach Day.jpg", "day beach.jpg", "cafe.png", "trip/beach.png", "home.png"}},
      {"beach filter:ORPHANED", false, {"Beach Day.jpg", "day beach.jpg"}},
      {"filter:referenced", false, {"trip/beach.png", "home.png"}},
      {"note:trip", false, {"trip/beach.png"}},
      // The folder part of the id is not searched.
      {"trip", false, {}},
      {"filter:referenced", true, {}},
      {"note:home", true, {}},
      {"FILTER:Orphaned", true, {"Beach Day.jpg", "day beach.jpg", "cafe.png"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.query);
    // One model serves all cases, so each sets every input it depends on.
    model.setShowOrphanedOnly(test.orphanedOnly);
    model.setSearchQuery(test.query);
    model.setIsSearching(true);
    EXPECT_EQ(ids(model.filteredItems()), test.expected);
  }
  // The query stays stored but has no effect while searching is off, so all five files pass.
  model.setShowOrphanedOnly(false);
  model.setSearchQuery("cafe");
  model.setIsSearching(false);
  EXPECT_EQ(model.filteredItems().size(), 5U);
}

TEST(MediaBrowserSections, groupEachModeAndOrderByFileName) {
  // Holds the current locale until the test ends, so the machine's own setting cannot affect the
  // orders checked below.
  const kf::ScopedCurrentLocale english("en_US");
  MediaBrowserViewModel model;
  EXPECT_TRUE(model.sections().empty());
  model.setSortMode(SortMode::date);
  EXPECT_TRUE(model.sections().empty());
  model.setSortMode(SortMode::type);
  EXPECT_TRUE(model.sections().empty());
  // Unlike the three grouping modes, the ungrouped mode gives one section even with no items.
  model.setSortMode(std::nullopt);
  ASSERT_EQ(model.sections().size(), 1U);
  EXPECT_EQ(model.sections().front().id, "all");
  EXPECT_EQ(model.sections().front().title, "");
  EXPECT_TRUE(model.sections().front().items.empty());

  MediaFileItem clip = file("clip.mp4", {u"A"});
  // file() leaves this flag at its default, so a video has to be marked by hand.
  clip.isVideo = true;
  model.setAllItems({file("c.png"), file("shared.png", {u"B", u"A"}), file("B.png"), clip,
                     file("a.png", {u"b"}), file("x.png", {u"A"})});
  model.setSortMode(SortMode::note);
  // A file goes under its first note alone: shared.png lists B before A and appears just in
  // "note-B". Titles differing in case are separate groups, and orphans come last.
  EXPECT_EQ(sectionIds(model), (std::vector<std::string>{"note-A", "note-B", "note-b", "orphaned"}));
  const auto sections = model.sections();
  EXPECT_EQ(ids(sections[0].items), (std::vector<std::string>{"clip.mp4", "x.png"}));
  EXPECT_EQ(ids(sections[1].items), std::vector<std::string>{"shared.png"});
  EXPECT_EQ(sections[3].title, "Orphaned");
  EXPECT_EQ(ids(sections[3].items), (std::vector<std::string>{"B.png", "c.png"}));

  model.setSortMode(SortMode::type);
  EXPECT_EQ(sectionIds(model), (std::vector<std::string>{"images", "videos"}));
  // Case does not split the order: "B.png" falls between "a.png" and "c.png".
  EXPECT_EQ(ids(model.sections().front().items),
            (std::vector<std::string>{"a.png", "B.png", "c.png", "shared.png", "x.png"}));
  model.setSortMode(std::nullopt);
  EXPECT_EQ(ids(model.orderedItems()),
            (std::vector<std::string>{"a.png", "B.png", "c.png", "clip.mp4", "shared.png", "x.png"}));
  // A note filter still keeps a file grouped under another note.
  model.setSortMode(SortMode::note);
  model.setSearchQuery("note:A");
  model.setIsSearching(true);
  // The filter keeps clip.mp4, x.png and shared.png. The last still sits under B, so "note-B"
  // remains, while "note-b" and "orphaned" lose their items and vanish.
  EXPECT_EQ(sectionIds(model), (std::vector<std::string>{"note-A", "note-B"}));
}

TEST(MediaBrowserSections, datesFallIntoRollingBucketsNewestFirst) {
  // UTC fixes where a day begins and has no clock changes, so each day below is exactly 86400
  // seconds.
  const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  // 2026-03-20 15:00 UTC.
  const kf::Date now = *calendar.date(2026, 3, 20, 15);
  const kf::Date today = calendar.startOfDay(now);
  MediaBrowserViewModel model;
  // Both the time and the calendar are replaced; with the real time the same dates would drift
  // into other buckets.
  model.setClock([now] { return now; }, calendar);
  model.setSortMode(SortMode::date);
  const auto added = [](const std::string& name, kf::Date date) {
    MediaFileItem item = file(name);
    item.addedDate = date;
    return item;
  };
  // Counts back from midnight today, not from 15:00: before(60) is 23:59 on 19 March.
  const auto before = [&](double seconds) {
    return kf::Date{.secondsSinceReference = today.secondsSinceReference - seconds};
  };
  constexpr double day = 86400;
  // Seven days before midnight is 13 March 00:00, still "This Week"; one second more falls into
  // "This Month". A date in the future counts as today, and distantPast ends up in "Earlier".
  model.setAllItems({
      added("midnight.png", today),
      added("late-yesterday.png", before(60)),
      added("future.png", kf::Date{.secondsSinceReference = now.secondsSinceReference + day}),
      added("week-edge.png", before(7 * day)),
      added("month.png", before(7 * day + 1)),
      added("january.png", *calendar.date(2026, 1, 10)),
      added("old.png", *calendar.date(2025, 6, 1)),
      added("unknown.png", distantPast),
      added("noon.png", *calendar.date(2026, 3, 20, 12)),
  });
  struct Expected {
    const char* id;
    const char* title;
    std::vector<std::string> items;
  };
  // Within a section the newest comes first, so noon.png precedes midnight.png.
  const std::vector<Expected> expected{
      {"date-today", "Today", {"future.png", "noon.png", "midnight.png"}},
      {"date-yesterday", "Yesterday", {"late-yesterday.png"}},
      {"date-week", "This Week", {"week-edge.png"}},
      {"date-month", "This Month", {"month.png"}},
      {"date-year", "This Year", {"january.png"}},
      {"date-earlier", "Earlier", {"old.png", "unknown.png"}},
  };
  const auto sections = model.sections();
  // Stops the test on a wrong count, since the loop below indexes both lists.
  ASSERT_EQ(sections.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(expected[index].id);
    EXPECT_EQ(sections[index].id, expected[index].id);
    EXPECT_EQ(sections[index].title, expected[index].title);
    EXPECT_EQ(ids(sections[index].items), expected[index].items);
  }
}

TEST(MediaBrowserSelection, refreshKeepsMovesOrClearsTheSelection) {
  MediaBrowserViewModel model;
  model.setSortMode(std::nullopt);
  model.setAllItems({file("b.png"), file("a.png", {u"Note"}), file("c.png")});
  model.refreshItems();
  EXPECT_EQ(ids(model.items()), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  // A refresh does not select anything by itself.
  EXPECT_EQ(model.selectedItemId(), std::nullopt);
  EXPECT_FALSE(model.selectedItem());

  model.setSelectedItemId("a.png");
  model.setSearchQuery("filter:orphaned");
  model.setIsSearching(true);
  // Before the refresh the selected item is already the shown list's business.
  EXPECT_FALSE(model.selectedItem());
  // a.png has a note and drops out, so the selection moves to b.png, now first in the list.
  model.refreshItems();
  EXPECT_EQ(model.selectedItemId(), "b.png");
  ASSERT_TRUE(model.selectedItem());
  EXPECT_EQ(model.selectedItem()->id, "b.png");
  // Nothing matches, so there is no item to move to and the selection is cleared.
  model.setSearchQuery("zebra");
  model.refreshItems();
  EXPECT_TRUE(model.items().empty());
  EXPECT_EQ(model.selectedItemId(), std::nullopt);
}

TEST(MediaBrowserSelection, totalFileSizeCountsHiddenFilesToo) {
  MediaBrowserViewModel model;
  MediaFileItem big = file("big.png");
  // Too large for 32 bits, so the sum holds only if it is kept in a wider type.
  big.fileSize = 5'000'000'000;
  MediaFileItem small = file("small.png", {u"Note"});
  small.fileSize = 12;
  model.setAllItems({big, small});
  // small.png has a note and is hidden by this switch, yet its 12 bytes stay in the total.
  model.setShowOrphanedOnly(true);
  EXPECT_EQ(model.totalFileSize(), 5'000'000'012);
}

}  // namespace
}  // namespace kestrow::mediabrowser
