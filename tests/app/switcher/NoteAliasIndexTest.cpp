/*
 * Exercises the index that maps note paths to the aliases in their metadata lines. A rebuild
 * compares the listed notes with what the index holds, takes fresh parses from the cache, and
 * reads the remaining files in the background. Nothing arrives until the main loop is turned,
 * which lets the tests edit a note or switch vaults while a load is pending. Dates and an epoch
 * number decide whether a result that comes back is still accepted.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/switcher/NoteAliasIndex.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Text.h"

namespace kestrow::switcher {
namespace {

TEST(NoteAliasIndex, parsesTheAliasesOfMetadataLines) {
  struct Case {
    std::u16string text;
    std::vector<kf::Text> aliases;
  };
  // The prefix must be followed by a space, so "$aliases=Alpha" yields nothing. A metadata line
  // counts wherever it stands in the text, names are trimmed, and empty ones are dropped: " One
  // ,,Two " becomes One and Two.
  const Case cases[] = {
      {u"$ aliases=Alpha, Beta", {u"Alpha", u"Beta"}},
      {u"$aliases=Alpha", {}},
      {u"Title\nbody\n$ aliases= One ,,Two \n$ tags=x", {u"One", u"Two"}},
      {u"$ tags=x\n$ aliases=Later", {u"Later"}},
      {u"$ aliases=", {}},
      {u"$ ", {}},
      {u"aliases=Alpha", {}},
      {u"", {}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(kf::toUtf8(entry.text));
    EXPECT_EQ(NoteAliasIndex::parseAliases(entry.text, u"$"), entry.aliases);
  }
}

// A temporary vault whose note list the tests edit directly, with a parsed-note cache whose
// entries are fresh for the dates `freshDates` gives.
class NoteAliasIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-alias-XXXXXX");
    root_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(root_ / "Vault");
    std::filesystem::create_directories(root_ / "Other");
    manager_ = makeManager("Vault");
    store_ = std::make_unique<vault::VaultStore>(metadata_);
    // The cache's own parser always fails here. Aliases can therefore come only from a parse that
    // a test stored, or from the index reading the file itself.
    cache_ = vault::ParsedNoteCache::create(
        16,
        [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
        },
        [this](const kf::Text& path) -> std::optional<kf::Date> {
          // Looks the date up in the store at the time of the call, so editing a note through
          // note() also makes its older cached parse stale.
          if (const auto ref = store_->byPath().find(path); ref != store_->byPath().end()) {
            return ref->second.updatedAt;
          }
          return std::nullopt;
        });
    index_ = NoteAliasIndex::create(*store_, manager_, cache_, kf::Text(u"$"));
  }
  void TearDown() override {
    // The index is released before the folder it reads from is deleted. Errors from the deletion
    // go into the ignored code instead of being thrown.
    index_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::shared_ptr<vault::VaultManager> makeManager(const std::string& name) {
    return std::make_shared<vault::VaultManager>(root_ / name,
                                                 std::make_shared<vault::WriteEchoTracker>());
  }
  // Writes the note's file and lists it with `date`.
  void note(const std::string& path, const std::string& text, double date) {
    const auto file = root_ / "Vault" / (path + ".kestrow");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    // The part after the last slash becomes the title and the part before it the folder:
    // "Work/Notes" gives Notes in Work, and "Plan" has no folder at all.
    const auto slash = path.rfind('/');
    store_->upsert(vault::NoteRef{
        .vaultPath = kf::toUtf16(path),
        .title = kf::toUtf16(slash == std::string::npos ? path : path.substr(slash + 1)),
        .relativePath = slash == std::string::npos
                            ? std::nullopt
                            : std::optional<kf::Text>(kf::toUtf16(path.substr(0, slash))),
        .updatedAt = kf::Date{.secondsSinceReference = date}});
  }
  // Turns the loop until the index reports that it is no longer building, then lets queued work
  // run so that completions have been called before a test counts them.
  void waitForLoad() {
    EXPECT_TRUE(kf::turnMainLoopUntil([this] { return !index_->isBuilding(); }, 30.0));
    kf::FakeMainLoopClock::settle();
  }
  // Gives an empty list both for a note that is not in the index and for one stored without
  // aliases; a test that needs to tell them apart asks the map itself.
  [[nodiscard]] std::vector<kf::Text> aliasesOf(const std::u16string& path) const {
    const auto found = index_->aliasesByID().find(path);
    return found == index_->aliasesByID().end() ? std::vector<kf::Text>{} : found->second;
  }

  std::filesystem::path root_;
  std::shared_ptr<vault::VaultManager> manager_;
  vault::NoteMetadataStore metadata_;
  std::unique_ptr<vault::VaultStore> store_;
  std::shared_ptr<vault::ParsedNoteCache> cache_;
  std::shared_ptr<NoteAliasIndex> index_;
};

TEST_F(NoteAliasIndexTest, readsNotesInTheBackgroundOnceAndThenStaysCurrent) {
  note("Plan", "Plan\n$ aliases=Roadmap, Q3\n", 10);
  note("Work/Notes", "$ aliases=Jots\n", 20);
  note("Plain", "no metadata\n", 30);
  int firstCompletions = 0;
  index_->rebuild([&] { ++firstCompletions; });
  EXPECT_TRUE(index_->isBuilding());
  EXPECT_TRUE(index_->aliasesByID().empty());
  int joined = 0;
  // A rebuild requested while one is running joins it: both completions run, each exactly once.
  index_->rebuild([&] { ++joined; });
  waitForLoad();
  EXPECT_EQ(firstCompletions, 1);
  EXPECT_EQ(joined, 1);
  EXPECT_EQ(aliasesOf(u"Plan"), (std::vector<kf::Text>{u"Roadmap", u"Q3"}));
  EXPECT_EQ(aliasesOf(u"Work/Notes"), std::vector<kf::Text>{u"Jots"});
  // A note without aliases gets no entry, not an empty one.
  EXPECT_FALSE(index_->aliasesByID().contains(u"Plain"));

  // Nothing changed: no work, and the completion is not called.
  std::filesystem::remove(root_ / "Vault" / "Plan.kestrow");
  int second = 0;
  index_->rebuild([&] { ++second; });
  EXPECT_FALSE(index_->isBuilding());
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(second, 0);
  // The file was deleted above, so these aliases can only be the ones kept in memory; a second
  // read would have lost them.
  EXPECT_EQ(aliasesOf(u"Plan"), (std::vector<kf::Text>{u"Roadmap", u"Q3"}));
}

TEST_F(NoteAliasIndexTest, takesFreshParsesWithoutReadingAndSettlesAtOnce) {
  note("Cached", "$ aliases=OnDisk\n", 10);
  // The parse has the same date as the listed note, 10, and so counts as fresh. Its alias differs
  // from the one on disk, which shows where the result came from.
  cache_->store(sync::ParsedNote{.rawText = u"$ aliases=FromCache",
                                 .mtime = kf::Date{.secondsSinceReference = 10}},
                u"Cached");
  int completions = 0;
  index_->rebuild([&] { ++completions; });
  EXPECT_FALSE(index_->isBuilding());
  EXPECT_EQ(aliasesOf(u"Cached"), std::vector<kf::Text>{u"FromCache"});
  kf::FakeMainLoopClock::settle();
  // With nothing left to load the index is ready when rebuild() returns, and the completion is not
  // called even later.
  EXPECT_EQ(completions, 0);
}

TEST_F(NoteAliasIndexTest, aNoteEditedDuringItsLoadIsReadAgainByTheNextRebuild) {
  note("Plan", "$ aliases=Old\n", 10);
  index_->rebuild();
  // Edited before the load ran: its result carries the old date.
  note("Plan", "$ aliases=New\n", 11);
  waitForLoad();
  // The load was started for date 10 but the note is now listed with 11, so its result is dropped
  // instead of being stored under the wrong date.
  EXPECT_TRUE(index_->aliasesByID().empty());
  index_->rebuild();
  waitForLoad();
  EXPECT_EQ(aliasesOf(u"Plan"), std::vector<kf::Text>{u"New"});
}

TEST_F(NoteAliasIndexTest, anotherVaultEmptiesTheIndexAndDropsOlderResults) {
  note("Plan", "$ aliases=Roadmap\n", 10);
  index_->rebuild();
  waitForLoad();
  ASSERT_FALSE(index_->aliasesByID().empty());

  // A second note keeps a load pending while the vault changes.
  note("Next", "$ aliases=Later\n", 20);
  int pending = 0;
  index_->rebuild([&] { ++pending; });
  const int64_t oldEpoch = index_->epoch();
  index_->rebind(makeManager("Other"), cache_, kf::Text(u"$"));
  // Rebinding starts a new epoch, runs the completion that was still waiting, and clears entries,
  // building state and built generation in the same call.
  EXPECT_EQ(index_->epoch(), oldEpoch + 1);
  EXPECT_EQ(pending, 1);
  EXPECT_TRUE(index_->aliasesByID().empty());
  EXPECT_FALSE(index_->isBuilding());
  EXPECT_EQ(index_->builtGeneration(), -1);

  // A result of the old vault arriving now changes nothing, and still runs the completions.
  int late = 0;
  index_->rebuild([&] { ++late; });
  // Path and date match the listed note, so the old epoch is the only thing that can rule this
  // entry out.
  index_->applyLoadedEntries({{.vaultPath = u"Next",
                               .updatedAt = kf::Date{.secondsSinceReference = 20},
                               .aliases = {u"Stale"}}},
                             oldEpoch);
  EXPECT_EQ(late, 1);
  EXPECT_NE(aliasesOf(u"Next"), std::vector<kf::Text>{u"Stale"});
  // Lets the load for the new vault finish before the index is rebound again.
  waitForLoad();

  // The same vault through a symbolic link, and the same prefix, is no change.
  std::filesystem::create_directory_symlink(root_ / "Other", root_ / "Link");
  const int64_t epoch = index_->epoch();
  index_->rebind(makeManager("Link"), cache_, kf::Text(u"$"));
  EXPECT_EQ(index_->epoch(), epoch);
  // The vault is the same as before; the missing prefix alone is enough to start a new epoch.
  index_->rebind(makeManager("Link"), cache_, std::nullopt);
  EXPECT_EQ(index_->epoch(), epoch + 1);
}

}  // namespace
}  // namespace kestrow::switcher
