/*
 * Runs the reconciler against real files in a temporary folder and checks how the stored notes
 * follow them. A test writes files, sets their modification dates where the comparison depends on
 * them, and stores refs that agree or disagree with the files. It then calls `resolve` for a
 * single file or `reconcile` for the whole folder. The result is read from the returned outcomes
 * or counts and from the side effects: the store, the metadata, the dropped cache entries and the
 * removed index items. File dates have to be set after the last write, because writing moves them.
 */
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/vault/NoteFileDates.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/NotePath.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultReconciler.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Log.h"
#include "platform/base/Sha256.h"
#include "platform/base/TextCompare.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::vault {
namespace {

using testing::put;
using testing::TempFolder;
using OutcomeKind = VaultReconciler::OutcomeKind;
using Evidence = VaultReconciler::ChangeEvidence;

// Keeps the dropped paths in call order, repeats included, so a test can tell one drop from two as
// well as from none.
class RecordingCache : public ParsedNoteEviction {
 public:
  void dropEntry(const kf::Text& vaultPath) override { dropped.push_back(vaultPath); }
  std::vector<kf::Text> dropped;
};

void setModified(const std::filesystem::path& path, kf::Date date) {
  const double unix = date.unixTime();
  const double whole = std::floor(unix);
  // The first entry is the access time, the second the modification time; only the second carries
  // the fraction.
  const timespec times[2] = {{.tv_sec = static_cast<time_t>(whole), .tv_nsec = 0},
                             {.tv_sec = static_cast<time_t>(whole),
                              .tv_nsec = static_cast<long>(std::lround((unix - whole) * 1e9))}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The fixture owns one vault, one store and the recorders that the hooks write to. GoogleTest
// builds a new fixture for each test, so nothing carries over between tests, but calls within one
// test add up.
class VaultReconcilerTest : public ::testing::Test {
 protected:
  VaultReconcilerTest()
      : manager(folder.path(), std::make_shared<WriteEchoTracker>()), store(metadata) {}

  // Builds a new reconciler on each call, over the same manager and store. What a second call
  // knows of the first therefore comes from the store and the files, not from the reconciler
  // object. Without an argument it runs with no cache.
  VaultReconciler reconciler(RecordingCache* withCache = nullptr) {
    return VaultReconciler(
        manager, store, withCache,
        {.deindex = [this](const std::string& id) { deindexed.insert(id); },
         .captureError =
             [this](const kf::FsError&, const std::map<std::string, std::string>& c) {
               // `at` throws when the context has no "site", where `[]` would not even compile on
               // a const map.
               reportedSites.push_back(c.at("site"));
             }});
  }

  // A stored ref for the file at `file`, with its modification date and digest.
  NoteRef storedRefFor(const std::filesystem::path& file, const kf::Text& vaultPath,
                       const kf::Text& title, std::optional<kf::Text> relativePath) {
    // The file must already exist, since the date is dereferenced unchecked. The same date fills
    // the creation and first-seen fields, so the ref agrees with the file in date and digest but
    // says nothing of the file's real creation date. `substr` takes a file shorter than 4096 bytes
    // whole.
    const kf::Date modified = *readNoteFileDates(file).modified;
    return NoteRef{.vaultPath = vaultPath,
                   .title = title,
                   .relativePath = std::move(relativePath),
                   .createdAt = modified,
                   .updatedAt = modified,
                   .firstSeenAt = modified,
                   .contentHash4kb = kf::sha256(testing::contents(file).substr(0, 4096))};
  }

  // Members are built in this order: `manager` needs the path of `folder`, and `store` takes
  // `metadata`, so each must stay below what it uses.
  TempFolder folder;
  VaultManager manager;
  NoteMetadataStore metadata;
  VaultStore store;
  RecordingCache cache;
  // A set, so removing the same index item twice looks like once; `cache.dropped` is the recorder
  // that shows repeats.
  std::set<std::string> deindexed;
  std::vector<std::string> reportedSites;
};

// The folder exists but holds no note files, so the listing succeeds with nothing in it. That is
// what permits the removals; a listing that fails must remove nothing, as a later test checks.
TEST_F(VaultReconcilerTest, anEmptyVaultRemovesEveryStoredNoteAndItsIndexItem) {
  for (const char16_t* path : {u"A", u"Work/B", u"C"}) {
    // Title and folder come from the path itself, so "Work/B" is stored as title "B" in folder
    // "Work" and "A" has no folder.
    const SplitPath split = splitRelativePath(path);
    store.upsert({.vaultPath = path, .title = split.name, .relativePath = split.folder});
  }
  const auto counts = reconciler(&cache).reconcile();
  EXPECT_EQ(counts,
            (VaultReconciler::Counts{.added = 0, .updated = 0, .removed = 3, .relocated = 0}));
  // Index items are named "note:" followed by the full vault path, folder included.
  EXPECT_EQ(deindexed, (std::set<std::string>{"note:A", "note:Work/B", "note:C"}));
  EXPECT_TRUE(store.notes().get().empty());
  EXPECT_EQ(cache.dropped.size(), 3u);
}

// Nothing is stored beforehand, so `resolve` has to fill the whole ref from the file and also
// enter it in the metadata store.
TEST_F(VaultReconcilerTest, aNewFileIsAddedWithItsDatesAndMetadata) {
  const auto file = folder.path() / "Ideas.kestrow";
  put(file, "- one\n");
  const auto outcomes = reconciler().resolve(u"Ideas", std::nullopt, file);
  ASSERT_TRUE(outcomes);
  EXPECT_EQ(*outcomes, (std::vector<VaultReconciler::Outcome>{{OutcomeKind::added, u"Ideas"}}));
  const NoteRef& ref = store.byPath().at(u"Ideas");
  const NoteFileDates dates = readNoteFileDates(file);
  EXPECT_EQ(ref.relativePath, std::nullopt);
  EXPECT_EQ(ref.updatedAt, *dates.modified);
  // Not every file system reports a creation date; the modification date then takes its place.
  EXPECT_EQ(ref.createdAt, dates.created.value_or(*dates.modified));
  EXPECT_EQ(metadata.entries().at(u"Ideas").firstSeenAt, ref.createdAt);
  // The file has only six bytes, so the digest of the first 4096 covers all of it.
  EXPECT_EQ(metadata.entries().at(u"Ideas").contentHash4kb, kf::sha256("- one\n"));
}

// A stored ref is compared with its file: what differs is reported and written back.
TEST_F(VaultReconcilerTest, comparesTheFileWithItsStoredNote) {
  struct Case {
    const char* name;
    std::string folderName;  // "" = root
    kf::Text storedTitle;
    std::optional<kf::Text> storedFolder;
    // The limit is two seconds and must be exceeded: with a changed prefix, 1.5 and 2.0 leave the
    // note unchanged, while 2.5 updates it.
    double modifiedAfter;  // seconds after the stored date
    bool changeFirst4K;
    bool changeAfter4K;
    bool storedHash;
    // Order counts here: a file that is both changed and retitled reports `updated` first, then
    // `titleAdjusted`.
    std::vector<OutcomeKind> expected;
  };
  // A later date alone is no change. Ten seconds later with the same first 4096 bytes is still
  // unchanged, even though the last byte differs. Three seconds later with no stored hash is an
  // update although the bytes are the same, because there is nothing to compare them with. Folder
  // and title are compared regardless of the date, so a difference there is reported at zero
  // seconds.
  const std::vector<Case> cases = {
      {.name = "stored without folder",
       .folderName = "Work",
       .storedTitle = u"Ideas",
       .storedFolder = std::nullopt,
       .modifiedAfter = 0,
       .changeFirst4K = false,
       .changeAfter4K = false,
       .storedHash = true,
       .expected = {OutcomeKind::relocated}},
      {.name = "changed 1.5 s later",
       .folderName = "Work",
       .storedTitle = u"Ideas",
       .storedFolder = u"Work",
       .modifiedAfter = 1.5,
       .changeFirst4K = true,
       .changeAfter4K = false,
       .storedHash = true,
       .expected = {OutcomeKind::unchanged}},
      {.name = "exactly 2 s later",
       .folderName = "",
       .storedTitle = u"Ideas",
       .storedFolder = std::nullopt,
       .modifiedAfter = 2.0,
       .changeFirst4K = true,
       .changeAfter4K = false,
       .storedHash = true,
       .expected = {OutcomeKind::unchanged}},
      {.name = "only later bytes",
       .folderName = "",
       .storedTitle = u"Ideas",
       .storedFolder = std::nullopt,
       .modifiedAfter = 10,
       .changeFirst4K = false,
       .changeAfter4K = true,
       .storedHash = true,
       .expected = {OutcomeKind::unchanged}},
      {.name = "title case",
       .folderName = "",
       .storedTitle = u"ideas",
       .storedFolder = std::nullopt,
       .modifiedAfter = 0,
       .changeFirst4K = false,
       .changeAfter4K = false,
       .storedHash = true,
       .expected = {OutcomeKind::titleAdjusted}},
      {.name = "no stored hash",
       .folderName = "",
       .storedTitle = u"Ideas",
       .storedFolder = std::nullopt,
       .modifiedAfter = 3,
       .changeFirst4K = false,
       .changeAfter4K = false,
       .storedHash = false,
       .expected = {OutcomeKind::updated}},
      {.name = "changed and retitled",
       .folderName = "",
       .storedTitle = u"ideas",
       .storedFolder = std::nullopt,
       .modifiedAfter = 2.5,
       .changeFirst4K = true,
       .changeAfter4K = false,
       .storedHash = true,
       .expected = {OutcomeKind::updated, OutcomeKind::titleAdjusted}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own store, folder and cache instead of the fixture's, because the cases
    // reuse the same vault paths.
    NoteMetadataStore caseMetadata;
    VaultStore caseStore(caseMetadata);
    TempFolder caseFolder;
    VaultManager caseManager(caseFolder.path(), std::make_shared<WriteEchoTracker>());
    const auto dir = c.folderName.empty() ? caseFolder.path() : caseFolder.path() / c.folderName;
    const auto file = dir / "Ideas.kestrow";
    // 5006 bytes in all, so the first byte lies inside the hashed 4096 and the last one well
    // outside.
    const std::string original = "- one\n" + std::string(5000, 'x');
    put(file, original);
    const kf::Date stored = kf::Date::fromUnix(1'700'000'000);
    setModified(file, stored);
    const kf::Text path = c.folderName.empty() ? kf::Text(u"Ideas") : kf::Text(u"Work/Ideas");
    NoteRef ref{.vaultPath = path,
                .title = c.storedTitle,
                .relativePath = c.storedFolder,
                .createdAt = stored,
                .updatedAt = stored,
                .firstSeenAt = stored};
    if (c.storedHash) ref.contentHash4kb = kf::sha256(original.substr(0, 4096));
    caseStore.upsert(ref);

    // Bytes are replaced in place, so the file keeps its length and a change can't be told from
    // the size.
    std::string now = original;
    if (c.changeFirst4K) now[0] = '+';
    if (c.changeAfter4K) now.back() = 'y';
    put(file, now);
    // Must follow `put`, which leaves the file with the current time and would push each case far
    // past the two-second limit.
    setModified(file, stored.addingSeconds(c.modifiedAfter));

    RecordingCache caseCache;
    VaultReconciler reconciler(caseManager, caseStore, &caseCache);
    const std::optional<kf::Text> folderText =
        c.folderName.empty() ? std::nullopt : std::optional<kf::Text>(u"Work");
    // No evidence is passed, so the dates and the digest alone decide.
    const auto outcomes = reconciler.resolve(u"Ideas", folderText, file);
    ASSERT_TRUE(outcomes);
    std::vector<OutcomeKind> kinds;
    for (const auto& outcome : *outcomes) {
      kinds.push_back(outcome.kind);
      EXPECT_EQ(outcome.vaultPath, path);
    }
    EXPECT_EQ(kinds, c.expected);
    const NoteRef& after = caseStore.byPath().at(path);
    // Unchanged means the ref is not touched at all: even when the file is ten seconds newer, the
    // stored date stays the old one.
    if (c.expected == std::vector<OutcomeKind>{OutcomeKind::unchanged}) {
      EXPECT_EQ(after, ref);
      EXPECT_TRUE(caseCache.dropped.empty());
    } else {
      // For the other outcomes the ref takes title, folder and digest from the file but keeps its
      // stored creation date, although the file was really created just now. The cached parse is
      // dropped once, even when two outcomes are reported.
      EXPECT_EQ(after.title, u"Ideas");
      EXPECT_EQ(after.relativePath, folderText);
      EXPECT_EQ(after.contentHash4kb, kf::sha256(now.substr(0, 4096)));
      EXPECT_EQ(after.createdAt, stored);
      EXPECT_EQ(caseCache.dropped, std::vector<kf::Text>{path});
    }
  }
}

// The edit changes byte 5000 half a second later, so it escapes both the digest and the date
// limit. Only the caller's word that the content changed can get it applied.
TEST_F(VaultReconcilerTest, aChangeTheWatcherEstablishedIsAppliedInsideTheEchoWindow) {
  const auto file = folder.path() / "Ideas.kestrow";
  const std::string original(5000, 'a');
  put(file, original);
  const kf::Date stored = kf::Date::fromUnix(1'700'000'000);
  setModified(file, stored);
  store.upsert(storedRefFor(file, u"Ideas", u"Ideas", std::nullopt));
  put(file, original.substr(0, 4999) + "b");  // beyond the hashed prefix
  setModified(file, stored.addingSeconds(0.5));

  // The plain scan has to run first: it must leave the store as it was, so that the second call
  // still finds the old date. The single drop expected at the end belongs to the second call.
  auto scan = reconciler(&cache).resolve(u"Ideas", std::nullopt, file);
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->front().kind, OutcomeKind::unchanged);
  auto watched = reconciler(&cache).resolve(u"Ideas", std::nullopt, file, Evidence::established);
  ASSERT_TRUE(watched);
  EXPECT_EQ(*watched, (std::vector<VaultReconciler::Outcome>{{OutcomeKind::updated, u"Ideas"}}));
  EXPECT_EQ(store.byPath().at(u"Ideas").updatedAt, stored.addingSeconds(0.5));
  EXPECT_EQ(cache.dropped, std::vector<kf::Text>{u"Ideas"});
}

// The watcher saw only the dates move: the stored dates stay unless the hashed prefix differs
// from the stored digest, and the cached parse goes either way (later bytes may have changed).
TEST_F(VaultReconcilerTest, aFileWhoseDatesAloneMovedKeepsItsDatesUnlessItsPrefixDiffers) {
  struct Case {
    const char* name;
    std::string now;
    OutcomeKind expected;
    bool storedDigest = true;
  };
  const std::string original(5000, 'a');
  const Case cases[] = {
      {.name = "touched", .now = original, .expected = OutcomeKind::unchanged},
      {.name = "touched, no digest stored",
       .now = original,
       .expected = OutcomeKind::unchanged,
       .storedDigest = false},
      {.name = "later bytes changed",
       .now = original.substr(0, 4999) + "b",
       .expected = OutcomeKind::unchanged},
      {.name = "stored digest out of date",
       .now = "b" + original.substr(1),
       .expected = OutcomeKind::updated},
  };
  // The cases share the fixture's store, cache and file, so each one writes the file, the ref and
  // its date afresh and empties the drop list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = folder.path() / "Ideas.kestrow";
    put(file, original);
    const kf::Date stored = kf::Date::fromUnix(1'700'000'000);
    setModified(file, stored);
    NoteRef ref = storedRefFor(file, u"Ideas", u"Ideas", std::nullopt);
    if (!c.storedDigest) ref.contentHash4kb.reset();
    store.upsert(ref);
    cache.dropped.clear();
    put(file, c.now);
    // 600 seconds is far beyond the two-second limit, so the date limit can't be what keeps a note
    // unchanged here. A missing digest shows the difference from a plain scan, which reports such
    // a file as updated.
    setModified(file, stored.addingSeconds(600));

    auto resolved = reconciler(&cache).resolve(u"Ideas", std::nullopt, file, Evidence::datesMoved);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, (std::vector<VaultReconciler::Outcome>{{c.expected, u"Ideas"}}));
    EXPECT_EQ(store.byPath().at(u"Ideas").updatedAt,
              c.expected == OutcomeKind::unchanged ? stored : stored.addingSeconds(600));
    EXPECT_EQ(cache.dropped, std::vector<kf::Text>{u"Ideas"});
  }
}

// The stored path and title spell the last letter as "e" plus U+0301, while the file name holds
// the single character U+00E9. Compared unit by unit, the pass would remove one note and add
// another, and its index item would go too.
TEST_F(VaultReconcilerTest, aStoredPathInAnotherNormalFormIsTheSameNote) {
  const kf::Text nfcTitle = u"Caf\u00e9";
  const kf::Text nfdTitle = kf::nfd(nfcTitle);
  const auto file = folder.path() / "Caf\xc3\xa9.kestrow";
  put(file, "text");
  NoteRef ref = storedRefFor(file, nfdTitle, nfdTitle, std::nullopt);
  store.upsert(ref);
  metadata.upsert(nfdTitle, ref.firstSeenAt);

  const auto counts = reconciler().reconcile();
  EXPECT_EQ(counts, VaultReconciler::Counts{});
  EXPECT_TRUE(deindexed.empty());
  EXPECT_EQ(store.notes().get().size(), 1u);
}

TEST_F(VaultReconcilerTest, anUnchangedVaultPassChangesNothing) {
  put(folder.path() / "A.kestrow", "a");
  put(folder.path() / "Work" / "B.kestrow", "b");
  EXPECT_EQ(reconciler().reconcile(),
            (VaultReconciler::Counts{.added = 2, .updated = 0, .removed = 0, .relocated = 0}));
  // Both snapshots are taken after the first pass, which adds the two notes, so they measure the
  // second pass alone. `auto` copies the entries; a reference would compare the map with itself.
  const int64_t generation = store.generation().get();
  const auto entries = metadata.entries();
  EXPECT_EQ(reconciler(&cache).reconcile(), VaultReconciler::Counts{});
  EXPECT_EQ(store.generation().get(), generation);
  EXPECT_EQ(metadata.entries(), entries);
  EXPECT_TRUE(cache.dropped.empty());
}

// A file that is there but cannot be read keeps its note; one that vanished loses it.
TEST_F(VaultReconcilerTest, aFileThatCannotBeReadKeepsItsNote) {
  const auto bad = folder.path() / "Bad.kestrow";
  put(bad, "ok");
  put(folder.path() / "Good.kestrow", "good");
  store.upsert(storedRefFor(bad, u"Bad", u"Bad", std::nullopt));
  store.upsert({.vaultPath = u"Gone", .title = u"Gone"});
  // 0xFF can't occur in UTF-8, so the file opens and reads but does not decode.
  put(bad, "\xff\xfe broken");

  kf::LogCapture log;
  const auto outcome = reconciler().resolve(u"Bad", std::nullopt, bad);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, kf::FsError::fileReadInapplicableStringEncoding);

  // One unreadable file does not fail the pass: "Good" is still added and "Gone" removed, while
  // "Bad" appears in none of the counts.
  const auto counts = reconciler().reconcile();
  EXPECT_EQ(counts,
            (VaultReconciler::Counts{.added = 1, .updated = 0, .removed = 1, .relocated = 0}));
  EXPECT_TRUE(store.byPath().contains(u"Bad"));
  EXPECT_EQ(deindexed, std::set<std::string>{"note:Gone"});
  // "Bad" is met twice, by the direct `resolve` and by the pass, yet there is one report and one
  // log line over both.
  EXPECT_EQ(reportedSites, std::vector<std::string>{"VaultReconciler.resolve"});
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].rfind("Failed to resolve vault file '", 0), 0u);
}

// If a pipe were opened in the ordinary blocking way, this test would hang rather than fail, as
// nothing ever writes to it.
TEST_F(VaultReconcilerTest, aNamedPipeIsNoNoteAndIsNeverWaitedOn) {
  const auto pipe = folder.path() / "Pipe.kestrow";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  put(folder.path() / "Good.kestrow", "good");
  // Asked for directly, the pipe is an error; in the pass below it is neither counted nor stored.
  const auto outcome = reconciler().resolve(u"Pipe", std::nullopt, pipe);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, EINVAL);
  const auto counts = reconciler().reconcile();
  EXPECT_EQ(counts,
            (VaultReconciler::Counts{.added = 1, .updated = 0, .removed = 0, .relocated = 0}));
  EXPECT_EQ(store.byPath().size(), 1u);
  EXPECT_TRUE(store.byPath().contains(u"Good"));
}

// Guards against taking an unreachable folder for an empty one, which would remove both notes and
// their index items.
TEST_F(VaultReconcilerTest, aVaultFolderThatCannotBeListedKeepsEveryNote) {
  put(folder.path() / "A.kestrow", "a");
  put(folder.path() / "Work" / "B.kestrow", "b");
  ASSERT_TRUE(reconciler().reconcile());
  const auto entries = metadata.entries();
  const int64_t generation = store.generation().get();
  // The folder moved away (a renamed folder, an unmounted drive).
  std::filesystem::rename(folder.path(), folder.path().string() + ".away");
  const auto failed = reconciler(&cache).reconcile();
  // The folder goes back before the first assertion, since a failing `ASSERT` leaves the test at
  // once and would strand the renamed folder.
  std::filesystem::rename(folder.path().string() + ".away", folder.path());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().isNotFound());
  EXPECT_EQ(store.byPath().size(), 2u);
  EXPECT_EQ(store.generation().get(), generation);
  EXPECT_EQ(metadata.entries(), entries);
  EXPECT_TRUE(deindexed.empty());
  EXPECT_TRUE(cache.dropped.empty());
}

// The pass includes a removal on purpose: with a cache and hooks, that is the step that drops the
// cached parse and removes the index item, so here it must cope with neither being there.
TEST_F(VaultReconcilerTest, worksWithoutACacheOrHooks) {
  put(folder.path() / "A.kestrow", "a");
  store.upsert({.vaultPath = u"Gone", .title = u"Gone"});
  VaultReconciler bare(manager, store, nullptr);
  EXPECT_EQ(bare.reconcile(),
            (VaultReconciler::Counts{.added = 1, .updated = 0, .removed = 1, .relocated = 0}));
}

}  // namespace
}  // namespace kestrow::vault
