/*
 * Runs a NoteMetadataStore on a real file in a temporary folder, with main-loop time under the
 * tests' control, and checks the JSON it leaves there. A change waits for a quiet delay or for an
 * explicit flush before it reaches the file, so each test makes its changes, moves the clock or
 * flushes, then compares bytes or opens a second store to read them back. Constructing a store
 * loads its file, which is why a log capture that should see load messages is created first.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/vault/NoteMetadataStore.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Paths.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::vault {
namespace note_metadata_store_file_test {

using testing::contents;
using testing::put;
using testing::TempFolder;

constexpr const char* unparseable = "note-metadata.json present but unparseable; ignoring";

kf::Date at(double seconds) { return kf::Date{.secondsSinceReference = seconds}; }

class NoteMetadataStoreFileTest : public ::testing::Test {
 protected:
  // Declared in the fixture, so it outlives the stores, which are locals of the test bodies. Time
  // moves when a test calls advance, which makes the write delay exact.
  kf::FakeMainLoopClock loop;
  TempFolder folder;
  // Built from `folder`, so it has to be declared after it: members are initialised in declaration
  // order. Nothing is created at this path until a test or a store writes it.
  std::filesystem::path file = folder.path() / "note-metadata.json";

  // Runs the store's flush coroutine to its end without advancing the clock. The coroutine holds
  // the store by reference, so the settle has to come before the return.
  static void flush(NoteMetadataStore& store) {
    kf::spawnMain([&store]() -> kf::Task<void> { co_await store.flush(); });
    kf::FakeMainLoopClock::settle();
  }
};

TEST_F(NoteMetadataStoreFileTest, aMissingFileIsAnEmptyStoreAndTheFirstChangeWritesIt) {
  kf::LogCapture logs;
  NoteMetadataStore store(file);
  EXPECT_TRUE(store.entries().empty());
  EXPECT_TRUE(logs.messages().empty());
  (void)store.upsert(u"A/Plan", at(12.5));
  // 1.4 s is just short of the 1.5 s delay; the 0.1 s below completes it.
  loop.advance(1.4);
  EXPECT_FALSE(std::filesystem::exists(file));
  loop.advance(0.1);
  // The slash is written as an escaped slash, and an entry without a digest has no contentHash4kb
  // key at all.
  EXPECT_EQ(contents(file),
            R"({"schemaVersion":1,"entries":[{"vaultPath":"A\/Plan","firstSeenAt":12.5}]})");
}

TEST_F(NoteMetadataStoreFileTest, writesCompactJsonThatReadsBackTheSame) {
  // The length is given because the first byte is zero; without it the string would end there and
  // be empty.
  const std::string digest("\x00\x01\xfe\xff sha", 8);
  {
    NoteMetadataStore store(file);
    store.updateContentHash(digest, u"Projects/Caf\u00e9 \"x\"", at(-3.25));
    (void)store.upsert(u"Plain", at(7e8 + 0.123456));
    // The store dies at the end of this block and a waiting change dies with it, so the write has
    // to happen here.
    flush(store);
  }
  // Plain comes first although it was added second, so the output does not follow the order of the
  // changes. The 8 digest bytes become 12 base64 characters with one padding sign, and the slash
  // among them is escaped like those in paths.
  EXPECT_EQ(
      contents(file),
      R"({"schemaVersion":1,"entries":[{"vaultPath":"Plain","firstSeenAt":700000000.123456},)"
      R"({"vaultPath":"Projects\/Café \"x\"","firstSeenAt":-3.25,"contentHash4kb":"AAH+\/yBzaGE="}]})");
  NoteMetadataStore reread(file);
  EXPECT_EQ(reread.entries(),
            (NoteMetadataStore::Entries{
                {u"Plain", {.firstSeenAt = at(7e8 + 0.123456), .contentHash4kb = std::nullopt}},
                {u"Projects/Caf\u00e9 \"x\"", {.firstSeenAt = at(-3.25), .contentHash4kb = digest}},
            }));
}

TEST_F(NoteMetadataStoreFileTest, readsAnyLayoutIgnoringUnknownKeysAndTheLaterOfTwoEntriesWins) {
  put(file, R"( {
    "entries" : [
      { "firstSeenAt" : 5, "vaultPath" : "A\/B", "extra" : [1, {"x": null}] },
      { "vaultPath" : "Twice", "firstSeenAt" : 1.5, "contentHash4kb" : "AAE=" },
      { "vaultPath" : "Twice", "firstSeenAt" : 2.5 },
      { "vaultPath" : "Null", "firstSeenAt" : 3, "contentHash4kb" : null }
    ],
    "schemaVersion" : 1, "other" : true
  } )");
  kf::LogCapture logs;
  NoteMetadataStore store(file);
  EXPECT_TRUE(logs.messages().empty());
  // The second Twice replaces the first as a whole: its date is 2.5 and the digest of the first is
  // not carried over. A null digest reads the same as a missing one.
  EXPECT_EQ(store.entries(),
            (NoteMetadataStore::Entries{
                {u"A/B", {.firstSeenAt = at(5), .contentHash4kb = std::nullopt}},
                {u"Twice", {.firstSeenAt = at(2.5), .contentHash4kb = std::nullopt}},
                {u"Null", {.firstSeenAt = at(3), .contentHash4kb = std::nullopt}},
            }));
}

TEST_F(NoteMetadataStoreFileTest, anUnparseableFileIsIgnoredUntilTheNextChangeReplacesIt) {
  // These cover a wrong, mistyped or missing version, missing or mistyped keys, and base64 that
  // lacks padding, holds a line break or uses the URL alphabet. One bad element rejects the whole
  // file: the entry A followed by 7 loads nothing, not even A.
  const char* files[] = {
      R"({"schemaVersion":2,"entries":[]})",
      R"({"schemaVersion":"1","entries":[]})",
      R"({"entries":[]})",
      R"({"schemaVersion":1})",
      R"({"schemaVersion":1,"entries":{}})",
      R"({"schemaVersion":1,"entries":[{"vaultPath":"A"}]})",
      R"({"schemaVersion":1,"entries":[{"firstSeenAt":1}]})",
      R"({"schemaVersion":1,"entries":[{"vaultPath":3,"firstSeenAt":1}]})",
      R"({"schemaVersion":1,"entries":[{"vaultPath":"A","firstSeenAt":"1"}]})",
      R"({"schemaVersion":1,"entries":[{"vaultPath":"A","firstSeenAt":1,"contentHash4kb":"AAE"}]})",
      R"({"schemaVersion":1,"entries":[{"vaultPath":"A","firstSeenAt":1,"contentHash4kb":"AA\nE="}]})",
      R"({"schemaVersion":1,"entries":[{"vaultPath":"A","firstSeenAt":1,"contentHash4kb":"A-E="}]})",
      R"({"schemaVersion":1,"entries":[{"vaultPath":"A","firstSeenAt":1}, 7]})",
      R"([{"schemaVersion":1,"entries":[]}])",
      "not json",
      "",
  };
  for (const char* bytes : files) {
    SCOPED_TRACE(bytes);
    // Replaces what the previous round's flush wrote, so each round starts from its own bytes.
    put(file, bytes);
    kf::LogCapture logs;
    NoteMetadataStore store(file);
    EXPECT_TRUE(store.entries().empty());
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_FALSE(logs.entries().empty());
    EXPECT_EQ(logs.entries().front().message, unparseable);
    EXPECT_EQ(logs.entries().front().level, kf::LogLevel::error);
    EXPECT_EQ(contents(file), bytes);  // left alone until a change

    (void)store.upsert(u"New", at(1));
    flush(store);
    EXPECT_EQ(contents(file),
              R"({"schemaVersion":1,"entries":[{"vaultPath":"New","firstSeenAt":1}]})");
  }
}

TEST_F(NoteMetadataStoreFileTest,
       tenChangesWithinASecondMakeOneWriteOneAndAHalfSecondsAfterTheLast) {
  NoteMetadataStore store(file);
  // Changes fall at 0.0, 0.1 and so on up to 0.9 s, and each one restarts the 1.5 s delay. The
  // loop leaves the clock at 1.0 s.
  for (int index = 0; index < 10; ++index) {
    (void)store.upsert(kf::toUtf16("N" + std::to_string(index)), at(index));
    loop.advance(0.1);
  }
  // The last change was at 0.9 s; its write is due at 2.4 s.
  loop.advance(2.3 - loop.elapsed());
  // At 2.3 s a delay counted from the first change would have ended long ago, at 1.5 s.
  EXPECT_FALSE(std::filesystem::exists(file));
  loop.advance(0.1);
  ASSERT_TRUE(std::filesystem::exists(file));
  NoteMetadataStore reread(file);
  EXPECT_EQ(reread.entries().size(), 10u);
}

TEST_F(NoteMetadataStoreFileTest, aFlushWritesAWaitingChangeAtOnceAndOnlyOnce) {
  NoteMetadataStore store(file);
  flush(store);  // nothing waits: nothing written
  EXPECT_FALSE(std::filesystem::exists(file));
  (void)store.upsert(u"A", at(1));
  flush(store);
  ASSERT_TRUE(std::filesystem::exists(file));
  // With the file removed, a second write would show by creating it again; 2 s is longer than the
  // delay such a write would wait.
  std::filesystem::remove(file);
  loop.advance(2);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(NoteMetadataStoreFileTest, changesThatChangeNothingWriteNothing) {
  put(file,
      R"({"schemaVersion":1,"entries":[{"vaultPath":"A","firstSeenAt":1,"contentHash4kb":"AAE="}]})");
  const std::string before = contents(file);
  NoteMetadataStore store(file);
  (void)store.upsert(u"A", at(99));
  // The upsert above keeps the known date 1 instead of taking 99. These two bytes are what AAE=
  // decodes to, so the digest is unchanged too, and the date 5 is ignored for a path that has an
  // entry.
  store.updateContentHash(std::string("\x00\x01", 2), u"A", at(5));
  // Clearing the digest of an unknown path must not create an entry for it.
  store.updateContentHash(std::nullopt, u"Absent", at(5));
  store.renameEntry(u"Nothing", u"B");
  store.renameEntry(u"A", u"A");
  // The argument lists the paths to keep; the result is the number of entries dropped.
  EXPECT_EQ(store.pruneOrphans({u"A"}), 0);
  // Equal bytes alone could also come from a needless rewrite, so this checks that no write was
  // even scheduled.
  EXPECT_FALSE(store.writeDebouncer().hasPendingAction());
  loop.advance(2);
  EXPECT_EQ(contents(file), before);

  store.updateContentHash(std::nullopt, u"A", at(5));  // drops the digest: the key goes
  flush(store);
  EXPECT_EQ(contents(file), R"({"schemaVersion":1,"entries":[{"vaultPath":"A","firstSeenAt":1}]})");
}

TEST_F(NoteMetadataStoreFileTest, aStoreGoneBeforeItsWriteIsDueWritesNothing) {
  {
    NoteMetadataStore store(file);
    (void)store.upsert(u"A", at(1));
  }
  // Goes past the moment the write was due, when a timer left behind by the destroyed store would
  // fire.
  loop.advance(2);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(NoteMetadataStoreFileTest, readAndWriteFailuresAreLoggedAndTheEntriesStay) {
  // Something exists at the path but cannot be read as a file, which is logged, unlike a missing
  // file.
  std::filesystem::create_directories(file);  // a folder where the file belongs
  {
    kf::LogCapture logs;
    NoteMetadataStore store(file);
    ASSERT_EQ(logs.messages().size(), 1u);
    EXPECT_TRUE(logs.messages()[0].starts_with("Failed to load note-metadata: "));
    (void)store.upsert(u"A", at(1));
    flush(store);
    ASSERT_EQ(logs.messages().size(), 2u);
    EXPECT_TRUE(logs.messages()[1].starts_with("Failed to persist note-metadata: "));
    // The failed write does not roll the change back; the entry is still in memory.
    EXPECT_EQ(store.entries().size(), 1u);
  }
  // With the parent folder missing, loading counts as a missing file and stays silent. Writing
  // does not create the folder, so it fails and is logged.
  const std::filesystem::path nowhere = folder.path() / "missing" / "note-metadata.json";
  kf::LogCapture logs;
  NoteMetadataStore store(nowhere);
  EXPECT_TRUE(logs.messages().empty());
  (void)store.upsert(u"A", at(1));
  flush(store);
  ASSERT_EQ(logs.messages().size(), 1u);
  EXPECT_TRUE(logs.messages()[0].starts_with("Failed to persist note-metadata: "));
}

TEST_F(NoteMetadataStoreFileTest, aStoreWithoutALocationKeepsEverythingInMemory) {
  // Points the default folder into the temporary one, so a store that fell back to it would leave
  // something for the last check to find.
  kf::ScopedFolderOverride support(kf::Folder::applicationSupport, folder.path() / "support");
  NoteMetadataStore store;
  (void)store.upsert(u"A", at(1));
  store.updateContentHash(std::string("x"), u"B", at(2));
  store.renameEntry(u"A", u"C");
  EXPECT_FALSE(store.writeDebouncer().hasPendingAction());
  flush(store);
  loop.advance(2);
  // A, now named C, and B, which updateContentHash added because it had no entry.
  EXPECT_EQ(store.entries().size(), 2u);
  EXPECT_EQ(testing::names(folder.path()), std::vector<std::string>{});
}

TEST_F(NoteMetadataStoreFileTest, theDefaultLocationIsInTheApplicationSupportFolder) {
  kf::ScopedFolderOverride support(kf::Folder::applicationSupport,
                                   folder.path() / "data" / "Kestrow");
  EXPECT_EQ(NoteMetadataStore::defaultSnapshotURL(),
            folder.path() / "data" / "Kestrow" / "note-metadata.json");
  // Neither folder existed before; asking for the location created both levels.
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "data" / "Kestrow"));

  // A plain file in the middle of the path makes creating the folder below it fail, so there is no
  // location to return.
  put(folder.path() / "blocked", "a file, not a folder");
  kf::ScopedFolderOverride blocked(kf::Folder::applicationSupport,
                                   folder.path() / "blocked" / "Kestrow");
  kf::LogCapture logs;
  EXPECT_EQ(NoteMetadataStore::defaultSnapshotURL(), std::nullopt);
  ASSERT_EQ(logs.messages().size(), 1u);
  EXPECT_TRUE(logs.messages()[0].starts_with("Failed to resolve snapshot directory: "));
}

}  // namespace note_metadata_store_file_test
}  // namespace kestrow::vault
