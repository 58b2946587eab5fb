/*
 * Exercises SqliteSearchIndex against real database files in a temporary folder. Notes go in
 * through makeSpotlightItem and indexSearchableItems, and come back as identifiers from search or
 * as titles and descriptions from resultMetas. The index's calls are asynchronous, so the helpers
 * use runToEnd to finish them before the next step; the rebuild test instead spawns two tasks so
 * that they overlap. Further tests reopen or damage the file and watch how much page cache stays
 * held between calls.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/automation/linux/SqliteSearchIndex.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "tests/app/automation/AutomationTesting.h"

namespace kestrow::automation {
namespace {

using testing::runToEnd;

// Gives each test a fresh folder and an index whose file does not exist yet. Tests that reopen the
// file drop the index first and then build another on the same path.
class SqliteSearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kf::markMainThread();
    // mkdtemp writes the final name over the X characters, so it needs this writable string and
    // not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-index-XXXXXX");
    folder = ::mkdtemp(pattern.data());
    // The "Kestrow" folder is not made here, so the index has to create it along with its file.
    index = std::make_shared<SqliteSearchIndex>(folder / "Kestrow" / "search-index.sqlite");
  }
  void TearDown() override {
    // The index goes first, so that its file is released before the folder is deleted.
    index.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  void indexNote(const kf::Text& vaultPath, kf::TextView text) {
    // A failed assertion here leaves just this helper; the test that called it runs on with the
    // failure recorded.
    ASSERT_TRUE(runToEnd(
        index->indexSearchableItems({makeSpotlightItem(vaultPath, testing::itemsOf(text))})));
  }
  std::vector<std::string> search(std::vector<std::string> terms) {
    auto found = runToEnd(index->search(std::move(terms), 50));
    // The failure is recorded before the empty list is returned, so a test that expects no matches
    // cannot pass on a search that failed.
    EXPECT_TRUE(found) << (found ? "" : found.error());
    return found ? *found : std::vector<std::string>{};
  }

  std::filesystem::path folder;
  std::shared_ptr<SqliteSearchIndex> index;
};

TEST_F(SqliteSearchIndexTest, findsNotesByPrefixesOfEveryWord) {
  indexNote(u"Plan", u"# Plan\nbuy milk\n$ tags=groceries");
  indexNote(u"Work/Review", u"# Quarterly review\nplanning notes");
  // Sorted because the order of the matches is not under test. "plan" also finds the second note,
  // through "planning".
  std::vector<std::string> plans = search({"plan"});
  std::sort(plans.begin(), plans.end());
  EXPECT_EQ(plans, (std::vector<std::string>{"note:Plan", "note:Work/Review"}));
  EXPECT_EQ(search({"milk"}), std::vector<std::string>{"note:Plan"});
  // The word "groceries" stands in the note's tags line, so tag values are searchable as well.
  EXPECT_EQ(search({"groc"}), std::vector<std::string>{"note:Plan"});
  // A note must match each of the terms: both notes have a word starting with "plan", but just one
  // has "quarterly".
  EXPECT_EQ(search({"plan", "quart"}), std::vector<std::string>{"note:Work/Review"});
  EXPECT_EQ(search({"nothing"}), std::vector<std::string>{});
  EXPECT_EQ(search({}), std::vector<std::string>{});
  // Words that read as query syntax are only words.
  for (const char* hostile : {"\"", "a OR", "NEAR(", "*", "title:x", "'; DROP TABLE items; --"}) {
    SCOPED_TRACE(hostile);
    EXPECT_EQ(search({hostile}), std::vector<std::string>{});
  }
  // The same search as before still answers, so none of the texts above harmed the table or the
  // connection.
  EXPECT_EQ(search({"milk"}), std::vector<std::string>{"note:Plan"});
}

TEST_F(SqliteSearchIndexTest, replacesRemovesAndEmptiesByDomain) {
  indexNote(u"Plan", u"old words");
  // The same vault path gives the same identifier, so the second item replaces the first and "old"
  // is no longer found.
  indexNote(u"Plan", u"new words");
  EXPECT_EQ(search({"old"}), std::vector<std::string>{});
  EXPECT_EQ(search({"words"}), std::vector<std::string>{"note:Plan"});

  indexNote(u"Other", u"words too");
  // Deleting an identifier that was never indexed is no error, and the known one in the same call
  // is still removed.
  ASSERT_TRUE(runToEnd(index->deleteSearchableItems({"note:Plan", "note:Unknown"})));
  EXPECT_EQ(search({"words"}), std::vector<std::string>{"note:Other"});

  SpotlightItem foreign = makeSpotlightItem(u"X", testing::itemsOf(u"words"));
  // Identifier and domain are both changed, so the item neither replaces a note nor belongs to the
  // notes domain that is emptied below.
  foreign.uniqueIdentifier = "other:X";
  foreign.domainIdentifier = "elsewhere";
  ASSERT_TRUE(runToEnd(index->indexSearchableItems({foreign})));
  ASSERT_TRUE(runToEnd(index->deleteSearchableItemsInDomains({"com.norv.Kestrow.notes"})));
  EXPECT_EQ(search({"words"}), std::vector<std::string>{"other:X"});
}

TEST_F(SqliteSearchIndexTest, givesTitlesAndDescriptionsInTheOrderAsked) {
  indexNote(u"Plan", u"# Weekly plan\nbuy milk");
  indexNote(u"Bare", u"");
  // The answer follows the order of this list and not the order of indexing. An identifier without
  // an item is skipped, so three asked give two back. The empty note takes its title from its path
  // and has no description.
  const auto metas = runToEnd(index->resultMetas({"note:Bare", "note:Gone", "note:Plan"}));
  ASSERT_TRUE(metas);
  EXPECT_EQ(*metas,
            (std::vector<SqliteSearchIndex::ResultMeta>{
                {.identifier = "note:Bare", .title = "Bare", .description = std::nullopt},
                {.identifier = "note:Plan", .title = "Weekly plan", .description = "buy milk"}}));
}

TEST_F(SqliteSearchIndexTest, keepsNoReadPagesOnceACallIsDone) {
  // Each of the 2000 lines adds 60 to 63 characters, about 125,000 in all, so that the note
  // spreads over many database pages.
  kf::Text longNote = u"# Long\n";
  for (int line = 0; line < 2000; ++line) {
    longNote += u"a line of the long note with a few words to index, number ";
    // to_string gives plain ASCII digits, so widening them one by one yields the right UTF-16
    // units.
    for (const char digit : std::to_string(line)) longNote += static_cast<char16_t>(digit);
    longNote += u'\n';
  }
  const auto held = [this] {
    auto bytes = runToEnd(index->heldCacheBytes());
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
    // No byte count is negative, so a failed call can match neither 0 nor the amount in kept.
    return bytes ? *bytes : int64_t{-1};
  };
  EXPECT_EQ(held(), 0);
  // What the connection keeps whatever it read (its cache's own tables): the same after a
  // one-line note as after all the long note's pages.
  indexNote(u"Short", u"one line");
  const int64_t kept = held();
  struct Case {
    const char* call;
    std::function<void()> run;
  };
  // The order matters: search and result metas need the long note that the first two calls store,
  // the rebuild puts it back as the domain's single entry, and the delete comes last.
  const std::vector<Case> cases{
      {.call = "index", .run = [&] { indexNote(u"Long", longNote); }},
      {.call = "index again", .run = [&] { indexNote(u"Long", longNote + u"one more line"); }},
      {.call = "search", .run = [&] { EXPECT_EQ(search({"number"}).size(), 1u); }},
      {.call = "result metas",
       .run = [&] { EXPECT_EQ(runToEnd(index->resultMetas({"note:Long"}))->size(), 1u); }},
      {.call = "rebuild",
       .run =
           [&] {
             std::vector<SpotlightEntry> entries{
                 {.vaultPath = u"Long", .processedItems = testing::itemsOf(longNote)}};
             EXPECT_TRUE(runToEnd(reindexAllNotesInSpotlight(index, std::move(entries))));
           }},
      {.call = "delete",
       .run = [&] { EXPECT_TRUE(runToEnd(index->deleteSearchableItems({"note:Long"}))); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.call);
    each.run();
    // Measured after each call, so the trace names the call that left pages behind. The amount
    // must equal the one after the short note, neither more nor less.
    EXPECT_EQ(held(), kept);
  }
}

TEST_F(SqliteSearchIndexTest, keepsItsItemsAcrossOpeningsAndReplacesAnUnreadableFile) {
  indexNote(u"Plan", u"kept");
  // The first index is dropped before the second opens the same file, so what is found next must
  // have come from disk.
  index.reset();
  index = std::make_shared<SqliteSearchIndex>(folder / "Kestrow" / "search-index.sqlite");
  EXPECT_EQ(search({"kept"}), std::vector<std::string>{"note:Plan"});
  index.reset();

  const auto broken = folder / "broken.sqlite";
  // A file of x characters lacks the header SQLite expects. The stream is a temporary, so it is
  // flushed and closed at the end of this statement, before the index opens the file.
  std::ofstream(broken) << std::string(4096, 'x');
  index = std::make_shared<SqliteSearchIndex>(broken);
  // The damaged file shows up as an empty index and not as an error, which the search helper would
  // report.
  EXPECT_EQ(search({"kept"}), std::vector<std::string>{});
  indexNote(u"Plan", u"again");
  EXPECT_EQ(search({"again"}), std::vector<std::string>{"note:Plan"});
  // The damaged file is kept under a new name beside the fresh one.
  EXPECT_TRUE(std::filesystem::exists(folder / "broken.sqlite.unreadable"));
}

TEST_F(SqliteSearchIndexTest, announcesEveryFileItHadToMakeAnew) {
  int madeAnew = 0;
  // Attached right after construction and before the first call, which is when the index gets to
  // its file. An index built later needs its own handler.
  const auto watch = [&madeAnew](SqliteSearchIndex& watched) {
    watched.setMadeAnewHandler([&madeAnew] { ++madeAnew; });
  };
  // No file yet.
  watch(*index);
  indexNote(u"Plan", u"kept");
  // The count is read after settling, so an announcement still waiting on the main loop is
  // included.
  testing::settle();
  EXPECT_EQ(madeAnew, 1);
  // A usable file is opened as it is.
  index.reset();
  index = std::make_shared<SqliteSearchIndex>(folder / "Kestrow" / "search-index.sqlite");
  watch(*index);
  EXPECT_EQ(search({"kept"}), std::vector<std::string>{"note:Plan"});
  testing::settle();
  EXPECT_EQ(madeAnew, 1);
  // A damaged one is set aside for a new one.
  index.reset();
  const auto broken = folder / "broken.sqlite";
  std::ofstream(broken) << std::string(4096, 'x');
  index = std::make_shared<SqliteSearchIndex>(broken);
  watch(*index);
  // A search is enough to have the damaged file replaced; nothing needs to be written first.
  EXPECT_EQ(search({"kept"}), std::vector<std::string>{});
  testing::settle();
  EXPECT_EQ(madeAnew, 2);
}

TEST_F(SqliteSearchIndexTest, aSearchAskedDuringARebuildNeverFindsTheDomainEmpty) {
  // The word "weekend" stands in each item, old, new and foreign, so one search shows which of
  // them are present at that moment.
  indexNote(u"Plan", u"# Plan\nbuy milk for the weekend");
  indexNote(u"Gone", u"# Gone\nan old weekend");
  SpotlightItem foreign = makeSpotlightItem(u"X", testing::itemsOf(u"a foreign weekend"));
  foreign.uniqueIdentifier = "other:X";
  foreign.domainIdentifier = "elsewhere";
  ASSERT_TRUE(runToEnd(index->indexSearchableItems({foreign})));
  // Plan stays, Gone is missing from the list and must vanish, and New is added.
  std::vector<SpotlightEntry> entries{
      {.vaultPath = u"Plan",
       .processedItems = testing::itemsOf(u"# Plan\nbuy milk for the weekend")},
      {.vaultPath = u"New", .processedItems = testing::itemsOf(u"# New\na new weekend")}};
  std::optional<SearchableIndex::Result> rebuilt;
  std::optional<std::vector<std::string>> foundMeanwhile;
  // Both start on the next turn, in this order: the search is asked once the rebuild is under
  // way.
  kf::spawnMain([&]() -> kf::Task<void> {
    auto rebuilding = reindexAllNotesInSpotlight(index, std::move(entries));
    rebuilt = co_await std::move(rebuilding);
  });
  kf::spawnMain([&]() -> kf::Task<void> {
    std::vector<std::string> terms{"weekend"};
    auto searching = index->search(std::move(terms), 50);
    auto found = co_await std::move(searching);
    // A failed search leaves an empty list here, which the comparison below rejects.
    foundMeanwhile = found ? std::move(*found) : std::vector<std::string>();
  });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return rebuilt && foundMeanwhile; }, 30));
  ASSERT_TRUE(*rebuilt);
  std::sort(foundMeanwhile->begin(), foundMeanwhile->end());
  // The notes domain holds the entries alone; another domain keeps its items.
  const std::vector<std::string> rebuiltItems{"note:New", "note:Plan", "other:X"};
  // The search asked during the rebuild must already see the complete new set: neither an empty
  // domain nor the old note Gone.
  EXPECT_EQ(*foundMeanwhile, rebuiltItems);
  std::vector<std::string> after = search({"weekend"});
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, rebuiltItems);
}

}  // namespace
}  // namespace kestrow::automation
