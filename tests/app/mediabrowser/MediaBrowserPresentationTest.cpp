/*
 * Checks the helpers between the media browser's view model and its screen: key handling, search
 * opening and closing, grid rows, texts, toolbar and delete confirmation. Many tests build a
 * Library, pass its model to a helper, then read back the model or the list of trashed paths. The
 * model does not announce results here, so the tests look at its state after each call.
 * Confirmation tests create a fake main loop clock before anything that arms a timer, and time
 * moves when they advance it.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/mediabrowser/MediaBrowserPresentation.h"
#include "platform/base/MainLoop.h"

namespace kestrow::mediabrowser {
namespace {

// The id also serves as the file name and as the tail of the url, so a test can name a file once
// and find it again in a trashed path. Without notes the item counts as orphaned.
MediaFileItem mediaItem(const std::string& id, std::vector<MediaReferencingNote> notes = {}) {
  return MediaFileItem{.id = id,
                       .url = "/v/kestrow-media/" + id,
                       .filename = id,
                       .referencingNotes = std::move(notes)};
}

MediaReferencingNote referencing(const char16_t* path, const char16_t* title) {
  return {.vaultPath = path, .noteTitle = title};
}

// Six ungrouped items, "1.png" ... "6.png", their files trashed into `trashed`.
struct Library {
  MediaBrowserViewModel model;
  std::vector<std::filesystem::path> trashed;
  // A count of zero gives a loaded but empty library. finishLoad takes what beginLoad returns, so
  // the two calls belong together.
  explicit Library(int count = 6) {
    std::vector<MediaFileItem> items;
    for (int index = 1; index <= count; ++index)
      items.push_back(mediaItem(std::to_string(index) + ".png"));
    // No sort mode means one untitled group, so the grid shows the items as one run from "1.png"
    // on and key moves can be worked out by position.
    model.setSortMode(std::nullopt);
    // The callback keeps a pointer to this Library, so the object must stay where it was built: a
    // copy would still record into the first one's list.
    model.setDeletionServices({.trash = [this](const std::filesystem::path& file) {
      trashed.push_back(file);
      // An empty Expected means success. The model then drops the item from its lists, which the
      // delete tests rely on when they count what is left.
      return kf::Expected<void, kf::FsError>{};
    }});
    (void)model.finishLoad(model.beginLoad(), std::move(items));
  }
};

TEST(MediaBrowserPresentation, columnCountFollowsTheWidth) {
  // Widths of zero and below still give one column. The second column comes at 376 and the third
  // at 544, 168 further on; at that step the fifth would come at 880, which fits 1000 giving five.
  const std::vector<std::pair<double, int64_t>> cases{{0, 1},   {-50, 1}, {375, 1}, {376, 2},
                                                      {543, 2}, {544, 3}, {1000, 5}};
  for (const auto& [width, columns] : cases) {
    EXPECT_EQ(columnCount(width), columns) << width;
  }
}

TEST(MediaBrowserPresentation, arrowsMoveThroughTheGridAndStopAtItsEnds) {
  struct Case {
    const char* name;
    std::optional<std::string> selected;
    MediaBrowserKey key;
    std::optional<std::string> expected;
  };
  // Three columns: 1 2 3 / 4 5 6.
  const std::vector<Case> cases{
      {"up from the second keeps to the first", "2.png", MediaBrowserKey::up, "1.png"},
      {"down from the first row", "2.png", MediaBrowserKey::down, "5.png"},
      {"down in the last row goes to the last", "4.png", MediaBrowserKey::down, "6.png"},
      {"right on the last keeps it", "6.png", MediaBrowserKey::right, "6.png"},
      {"left on the first keeps it", "1.png", MediaBrowserKey::left, "1.png"},
      {"nothing selected, up", std::nullopt, MediaBrowserKey::up, "1.png"},
      {"nothing selected, right", std::nullopt, MediaBrowserKey::right, "1.png"},
      {"a hidden selection counts as none", "9.png", MediaBrowserKey::down, "1.png"},
  };
  // A fresh library for each case keeps one case's selection out of the next.
  for (const Case& c : cases) {
    Library library;
    library.model.setSelectedItemId(c.selected);
    // The key counts as handled even when the selection stays put. With three columns, down from
    // "2.png" goes from index 1 to 4, "5.png"; down from "4.png" would reach index 6, past the
    // end, and stops at index 5, "6.png".
    EXPECT_TRUE(handleMediaBrowserKey(library.model, c.key, {}, 3, {})) << c.name;
    EXPECT_EQ(library.model.selectedItemId(), c.expected) << c.name;
  }
  // With no items there is nothing to select, yet the arrow key is still taken.
  Library empty(0);
  EXPECT_TRUE(handleMediaBrowserKey(empty.model, MediaBrowserKey::down, {}, 3, {}));
  EXPECT_EQ(empty.model.selectedItemId(), std::nullopt);
}

TEST(MediaBrowserPresentation, returnInsertsTheSelectionAndOnlyControlFOpensTheSearch) {
  Library library;
  std::vector<std::string> inserted;
  int searches = 0;
  const MediaBrowserKeyHandlers handlers{
      .onInsert = [&](const std::string& id) { inserted.push_back(id); },
      .openSearch = [&] { ++searches; }};
  // Without a selection Return is left unhandled and onInsert is not called; the single entry
  // checked below confirms it.
  EXPECT_FALSE(handleMediaBrowserKey(library.model, MediaBrowserKey::returnKey, {}, 3, handlers));
  library.model.setSelectedItemId("2.png");
  EXPECT_TRUE(handleMediaBrowserKey(library.model, MediaBrowserKey::returnKey, {}, 3, handlers));
  EXPECT_EQ(inserted, std::vector<std::string>{"2.png"});

  EXPECT_TRUE(
      handleMediaBrowserKey(library.model, MediaBrowserKey::f, {.control = true}, 3, handlers));
  // Control must be the sole modifier: adding Shift, or leaving Control out, leaves the key
  // unhandled.
  EXPECT_FALSE(handleMediaBrowserKey(library.model, MediaBrowserKey::f,
                                     {.control = true, .shift = true}, 3, handlers));
  EXPECT_FALSE(handleMediaBrowserKey(library.model, MediaBrowserKey::f, {}, 3, handlers));
  EXPECT_FALSE(handleMediaBrowserKey(library.model, MediaBrowserKey::escape, {}, 3, handlers));
  EXPECT_EQ(searches, 1);
}

TEST(MediaBrowserPresentation, closingTheSearchEmptiesItAndShowsEveryItemAgain) {
  Library library;
  library.model.setIsSearching(true);
  library.model.setSearchQuery("3");
  // Setting the query does not rebuild items(); this call does. closeSearch needs no such call
  // after it, since it refreshes the list itself.
  library.model.refreshItems();
  ASSERT_EQ(library.model.items().size(), 1u);
  closeSearch(library.model);
  EXPECT_FALSE(library.model.isSearching());
  EXPECT_EQ(library.model.searchQuery(), "");
  EXPECT_EQ(library.model.items().size(), 6u);

  // The Find button opens and closes; closing drops the query.
  toggleSearch(library.model);
  library.model.setSearchQuery("4");
  toggleSearch(library.model);
  EXPECT_FALSE(library.model.isSearching());
  EXPECT_EQ(library.model.searchQuery(), "");
}

TEST(MediaBrowserPresentation, headerAndEmptyStateTexts) {
  // Equal counts shorten to the total alone. The orphaned form names just the shown count, so 2 of
  // 12 reads "2 orphaned files".
  EXPECT_EQ(headerCountText(12, 12, false), "12 files");
  EXPECT_EQ(headerCountText(3, 12, false), "3 of 12 files");
  EXPECT_EQ(headerCountText(2, 12, true), "2 orphaned files");
  EXPECT_EQ(headerCountText(0, 0, false), "0 files");
  EXPECT_EQ(emptyStateTexts(true).title, "No media files");
  EXPECT_EQ(emptyStateTexts(true).hint, "Try a different search");
  EXPECT_EQ(emptyStateTexts(false).hint, "Add images to your notes with the @ prefix");
}

TEST(MediaBrowserPresentation, gridRowsCaptionTitledSectionsAndSplitTheirItems) {
  const std::vector<MediaSection> sections{
      {.id = "untitled", .title = "", .items = {mediaItem("a"), mediaItem("b"), mediaItem("c")}},
      {.id = "orphaned", .title = "Orphaned", .items = {mediaItem("d")}},
  };
  // Two columns split a, b, c into [a, b] and [c], with no caption because the title is empty.
  // "Orphaned" adds a caption row and then [d], four rows in all. Items of different sections do
  // not share a row.
  const std::vector<MediaGridRow> rows = gridRows(sections, 2);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].kind, MediaGridRow::Kind::tiles);
  EXPECT_EQ(rows[0].items.size(), 2u);
  EXPECT_EQ(rows[1].items.size(), 1u);
  EXPECT_TRUE(rows[2].isOrphanedCaption());
  EXPECT_EQ(rows[3].items.front().id, "d");
  // The result is a row index, not an item index: "c" is the third item but sits in row 1.
  EXPECT_EQ(rowOfItem(rows, "c"), 1u);
  EXPECT_EQ(rowOfItem(rows, "zz"), std::nullopt);
  // Zero columns count as one: three rows for a, b and c, one caption and one row for d.
  EXPECT_EQ(gridRows(sections, 0).size(), 5u);
}

TEST(MediaBrowserPresentation, theToolbarShowsTheRenderedPanesState) {
  for (const bool shown : {true, false}) {
    const std::vector<MediaToolbarButton> buttons = mediaToolbarButtons(shown);
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0].help, "Settings");
    EXPECT_FALSE(buttons[0].isActive);
    EXPECT_EQ(buttons[1].help, "Close Media Browser");
    EXPECT_TRUE(buttons[1].isActive);
    EXPECT_EQ(buttons[2].help, "Find");
    // The help text names what a click would do, while isActive tells the present state, so a
    // shown pane reads "Hide".
    EXPECT_EQ(buttons[3].help, shown ? "Hide Rendered Pane" : "Show Rendered Pane");
    EXPECT_EQ(buttons[3].isActive, shown);
  }
}

TEST(MediaBrowserPresentation, oneDeleteArmsForThreeSecondsAndTwoDelete) {
  // Declared first, so it is in place before a timer is armed and is destroyed after the objects
  // that use it.
  kf::FakeMainLoopClock clock;
  Library library;
  MediaDeleteConfirmations confirmations;
  // A copy, because the delete below takes this item out of the model's own list while the test
  // still needs its id and url.
  const MediaFileItem first = library.model.items()[0];
  confirmations.requestDelete(library.model, first);
  EXPECT_EQ(confirmations.deleteLabel(first.id), "Sure?");
  // 2.9 seconds is still inside the three-second window; the further 0.2 makes 3.1 and the arming
  // lapses without a delete.
  clock.advance(2.9);
  EXPECT_EQ(confirmations.deleteLabel(first.id), "Sure?");
  clock.advance(0.2);
  EXPECT_EQ(confirmations.deleteLabel(first.id), "Delete");
  EXPECT_TRUE(library.trashed.empty());

  // The earlier arming has lapsed, so this request arms anew. The one a second later falls inside
  // the window and deletes.
  confirmations.requestDelete(library.model, first);
  clock.advance(1);
  confirmations.requestDelete(library.model, first);
  EXPECT_EQ(library.trashed, std::vector<std::filesystem::path>{first.url});
  EXPECT_EQ(confirmations.confirmingDeleteId(), std::nullopt);
  EXPECT_EQ(library.model.allItems().size(), 5u);
}

TEST(MediaBrowserPresentation, anotherTileOrTheMenuTakesOverTheArming) {
  kf::FakeMainLoopClock clock;
  Library library;
  MediaDeleteConfirmations confirmations;
  const MediaFileItem x = library.model.items()[0];
  const MediaFileItem y = library.model.items()[1];
  const MediaFileItem z = library.model.items()[2];
  confirmations.requestDelete(library.model, x);
  // X is armed at 0 and would lapse at 3; Y is armed at 2 and lapses at 5. The check on Y comes at
  // 4, between the two.
  clock.advance(2);
  confirmations.requestDelete(library.model, y);
  EXPECT_EQ(confirmations.deleteLabel(x.id), "Delete");
  // X's old timer ends nothing: Y's three seconds started anew.
  clock.advance(2);
  EXPECT_EQ(confirmations.deleteLabel(y.id), "Sure?");
  // Deletes at once, without a first arming step, and also ends Y's arming. Y's file itself is not
  // trashed.
  confirmations.deleteConfirmed(library.model, z);
  EXPECT_EQ(library.trashed, std::vector<std::filesystem::path>{z.url});
  EXPECT_EQ(confirmations.deleteLabel(y.id), "Delete");
}

TEST(MediaBrowserPresentation, deleteAllArmsAndASortChangeEndsIt) {
  kf::FakeMainLoopClock clock;
  Library library;
  MediaDeleteConfirmations confirmations;
  confirmations.requestDeleteAllOrphaned(library.model);
  EXPECT_EQ(confirmations.deleteAllLabel(), "Sure?");
  // Ends the arming without deleting, so the next request has to arm again.
  confirmations.endDeleteAllOrphaned();
  EXPECT_EQ(confirmations.deleteAllLabel(), "Delete All");
  EXPECT_TRUE(library.trashed.empty());

  // Every orphan goes, the ones a search hides too.
  library.model.setSearchQuery("1");
  library.model.refreshItems();
  confirmations.requestDeleteAllOrphaned(library.model);
  clock.advance(1);
  // The second request inside the window carries out the delete. No item of the library has a
  // note, so all six are orphans.
  confirmations.requestDeleteAllOrphaned(library.model);
  EXPECT_EQ(library.trashed.size(), 6u);
  EXPECT_FALSE(confirmations.isConfirmingDeleteAllOrphaned());
  clock.advance(5);
  EXPECT_EQ(confirmations.deleteAllLabel(), "Delete All");
}

TEST(MediaBrowserPresentation, previewLinesCountAndSortTheDistinctNotes) {
  EXPECT_EQ(previewStatusText(mediaItem("a.png")), "Orphaned");
  EXPECT_TRUE(previewReferences(mediaItem("a.png")).shown.empty());

  // The same note three times counts as one, both in the number and in the list.
  const MediaFileItem thrice =
      mediaItem("a.png", {referencing(u"t.kestrow", u"Trip"), referencing(u"t.kestrow", u"Trip"),
                          referencing(u"t.kestrow", u"Trip")});
  EXPECT_EQ(previewStatusText(thrice), "Referenced by 1 note(s)");
  EXPECT_EQ(previewReferences(thrice).shown.size(), 1u);

  const MediaFileItem three = mediaItem(
      "a.png",
      {referencing(u"b", u"beta"), referencing(u"a", u"Alpha"), referencing(u"g", u"gamma")});
  std::vector<kf::Text> titles;
  // The loop binds to a member of the returned temporary, which keeps the whole temporary alive
  // until the loop ends.
  for (const MediaReferencingNote& shown : previewReferences(three).shown) {
    titles.push_back(shown.noteTitle);
  }
  EXPECT_EQ(titles, (std::vector<kf::Text>{u"Alpha", u"beta", u"gamma"}));

  std::vector<MediaReferencingNote> seven;
  // Gives "a" to "g", seven distinct notes, so none is merged: five are shown and two are left for
  // the "more" text.
  for (char16_t letter = u'a'; letter < u'a' + 7; ++letter) {
    seven.push_back({.vaultPath = kf::Text(1, letter), .noteTitle = kf::Text(1, letter)});
  }
  const PreviewReferences many = previewReferences(mediaItem("a.png", seven));
  EXPECT_EQ(many.shown.size(), 5u);
  EXPECT_EQ(many.moreText, "+2 more");
  // Exactly five notes fit, so there is no "more" text rather than "+0 more".
  seven.resize(5);
  EXPECT_EQ(previewReferences(mediaItem("a.png", seven)).moreText, std::nullopt);

  EXPECT_EQ(previewDimensionsText(4000, 3000), "4000 \u00d7 3000");
  // One zero side is enough to leave the text out.
  EXPECT_EQ(previewDimensionsText(0, 3000), std::nullopt);
}

}  // namespace
}  // namespace kestrow::mediabrowser
