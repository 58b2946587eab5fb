/*
 * Checks the view model's starting values, its change notices and the conversion of sort modes to
 * and from strings. A counter is connected to each change signal, then a series of writes runs on
 * one model and the counts are compared after every write. Scalar settings notify when the value
 * differs, while the two lists notify on each write, even with equal contents. The writes build on
 * one another, so their order matters.
 */
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/mediabrowser/MediaBrowserViewModel.h"

namespace kestrow::mediabrowser {
namespace {

// Counts the notices of every field of one model.
struct NoticeCounts {
  // The connected callbacks refer to this object's own counters, so it must stay in place for as
  // long as the model may still send notices.
  explicit NoticeCounts(MediaBrowserViewModel& model) {
    // Makes a callback tied to one counter; the inner lambda refers to the field passed in, not to
    // a copy of it.
    const auto count = [](int& counter) { return [&counter] { ++counter; }; };
    model.itemsChanged().connect(count(items));
    model.selectedItemIdChanged().connect(count(selectedItemId));
    model.searchQueryChanged().connect(count(searchQuery));
    model.isSearchingChanged().connect(count(isSearching));
    model.sortModeChanged().connect(count(sortMode));
    model.showOrphanedOnlyChanged().connect(count(showOrphanedOnly));
    model.allItemsChanged().connect(count(allItems));
  }
  // Summing all fields shows a notice that came from a signal the write should not have touched.
  [[nodiscard]] int total() const {
    return items + selectedItemId + searchQuery + isSearching + sortMode + showOrphanedOnly +
           allItems;
  }
  int items = 0;
  int selectedItemId = 0;
  int searchQuery = 0;
  int isSearching = 0;
  int sortMode = 0;
  int showOrphanedOnly = 0;
  int allItems = 0;
};

MediaFileItem item(const std::string& id) {
  return MediaFileItem{.id = id, .url = "/v/kestrow-media/" + id, .filename = id};
}

TEST(MediaBrowserViewModel, startsEmptyGroupedByNote) {
  const MediaBrowserViewModel model;
  EXPECT_TRUE(model.items().empty());
  EXPECT_TRUE(model.allItems().empty());
  EXPECT_EQ(model.selectedItemId(), std::nullopt);
  EXPECT_EQ(model.searchQuery(), "");
  EXPECT_FALSE(model.isSearching());
  EXPECT_EQ(model.sortMode(), SortMode::note);
  EXPECT_FALSE(model.showOrphanedOnly());
  const MediaFileItem blank;
  EXPECT_EQ(blank.addedDate, distantPast);
  EXPECT_DOUBLE_EQ(blank.aspectRatio, 1.0);
  EXPECT_TRUE(blank.isOrphaned());
}

TEST(MediaBrowserViewModel, choicesNotifyOnlyOnChangeButListsOnEveryWrite) {
  MediaBrowserViewModel model;
  const NoticeCounts counts(model);
  struct Case {
    const char* name;
    std::function<void()> write;
    // A pointer to member lets each row name the counter it is about.
    int NoticeCounts::*field;
    int expected;
  };
  // Each expected value is the running count of that field, not the increase from one write. "same
  // query again" therefore still expects 1, left from "new query", and the second write of equal
  // items expects 2.
  const Case cases[] = {
      {"same sort mode", [&] { model.setSortMode(SortMode::note); }, &NoticeCounts::sortMode, 0},
      {"other sort mode", [&] { model.setSortMode(std::nullopt); }, &NoticeCounts::sortMode, 1},
      {"same query", [&] { model.setSearchQuery(""); }, &NoticeCounts::searchQuery, 0},
      {"new query", [&] { model.setSearchQuery("cat"); }, &NoticeCounts::searchQuery, 1},
      {"same query again", [&] { model.setSearchQuery("cat"); }, &NoticeCounts::searchQuery, 1},
      {"same selection", [&] { model.setSelectedItemId(std::nullopt); },
       &NoticeCounts::selectedItemId, 0},
      {"same search flag", [&] { model.setIsSearching(false); }, &NoticeCounts::isSearching, 0},
      {"same orphan filter", [&] { model.setShowOrphanedOnly(false); },
       &NoticeCounts::showOrphanedOnly, 0},
      {"empty all items", [&] { model.setAllItems({}); }, &NoticeCounts::allItems, 1},
      {"same all items", [&] { model.setAllItems({}); }, &NoticeCounts::allItems, 2},
      {"items", [&] { model.setItems({item("a.png")}); }, &NoticeCounts::items, 1},
      {"same items", [&] { model.setItems({item("a.png")}); }, &NoticeCounts::items, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    test.write();
    EXPECT_EQ(counts.*(test.field), test.expected);
  }
  // One sort mode, one query, two allItems and two items notices make six, so no write set off
  // another field's signal. setAllItems, for one, does not announce a change of items.
  EXPECT_EQ(counts.total(), 6);
  EXPECT_EQ(model.items().front().id, "a.png");
}

TEST(SortMode, buildsOnlyFromItsExactRawValues) {
  struct Case {
    const char* raw;
    std::optional<SortMode> mode;
  };
  // Matching is exact, so "note" in lower case fails. The nullopt given for an unknown string is
  // the same value setSortMode takes for the ungrouped mode.
  const Case cases[] = {{"Note", SortMode::note}, {"Date", SortMode::date},
                        {"Type", SortMode::type}, {"note", std::nullopt},
                        {"Name", std::nullopt},   {"", std::nullopt}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.raw);
    EXPECT_EQ(sortModeFromRawValue(test.raw), test.mode);
  }
  // Going to the raw string and back must give the same mode, which also requires each listed mode
  // to have its own string.
  for (const SortMode mode : allSortModes) {
    EXPECT_EQ(sortModeFromRawValue(sortModeRawValue(mode)), mode);
  }
}

}  // namespace
}  // namespace kestrow::mediabrowser
