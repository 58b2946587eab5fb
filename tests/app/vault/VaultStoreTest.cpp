/*
 * Checks the in-memory list of a vault's notes, the index by path kept beside it, the counters
 * that rise on changes and the metadata tied to the notes. Most tests fill a Store with a few refs
 * dated by small numbers, apply a change, then compare the order of paths and the index. The load
 * tests write real files into a temporary folder instead, so dates and paths come from the file
 * system. List and metadata move together: a rename carries the metadata entry along, and a load
 * drops entries whose notes it no longer finds.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/vault/NoteMetadataStore.h"
#include "app/vault/NotePath.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "tests/app/vault/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kestrow::vault::NoteMetadataStore;
using kestrow::vault::NoteRef;
using kestrow::vault::VaultManager;
using kestrow::vault::VaultStore;
using kestrow::vault::WriteEchoTracker;
using kestrow::vault::testing::put;
using kestrow::vault::testing::TempFolder;

// Tests compare these dates with one another, so small numbers are enough.
kf::Date at(double seconds) { return kf::Date{.secondsSinceReference = seconds}; }

// Only the path and updatedAt vary, so updatedAt alone decides the order. The title is the whole
// path and relativePath stays unset even for a path with a folder; a test that depends on either
// must set it or obtain it through the store.
NoteRef ref(kf::TextView path, double updated) {
  return NoteRef{.vaultPath = kf::Text(path),
                 .title = kf::Text(path),
                 .relativePath = std::nullopt,
                 .createdAt = at(1),
                 .updatedAt = at(updated),
                 .firstSeenAt = at(1),
                 .contentHash4kb = std::nullopt};
}

// The store with counters of its notifications.
struct Store {
  // Declared before the store, which takes a reference to it on construction and must be destroyed
  // first.
  NoteMetadataStore metadata;
  VaultStore store{metadata};
  int notesChanged = 0;
  int generationChanged = 0;
  Store() {
    // The handlers capture this, so a Store has to stay where it was constructed.
    store.notes().changed().connect([this] { ++notesChanged; });
    store.generation().changed().connect([this] { ++generationChanged; });
  }
  // The refs go in one by one, not as a batch, so the generation rises once for each of them.
  void fill(std::initializer_list<NoteRef> refs) {
    for (const NoteRef& r : refs) store.upsert(r);
  }
  [[nodiscard]] std::vector<std::string> order() const {
    std::vector<std::string> paths;
    // The cast is there because notes() cannot be called on a const store; the list is only read.
    for (const NoteRef& r : const_cast<VaultStore&>(store).notes().get()) {
      paths.push_back(kf::toUtf8(r.vaultPath));
    }
    return paths;
  }
};

using Paths = std::vector<std::string>;

TEST(VaultStore, upsertKeepsTheListNewestFirst) {
  struct Case {
    const char* name;
    NoteRef change;
    Paths order;
  };
  const Case cases[] = {
      {.name = "a new ref with an equal date goes before the others of that date",
       .change = ref(u"N", 20),
       .order = {"D", "N", "B", "C", "A"}},
      {.name = "a newer date moves the ref to the front",
       .change = ref(u"A", 40),
       .order = {"A", "D", "B", "C"}},
      {.name = "an older date moves it behind every later ref",
       .change = ref(u"D", 5),
       .order = {"B", "C", "A", "D"}},
      {.name = "a date that still fits keeps the place among equal neighbours",
       .change = ref(u"C", 20),
       .order = {"D", "B", "C", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store s;
    s.fill({ref(u"A", 10), ref(u"C", 20), ref(u"B", 20), ref(u"D", 30)});
    // C was filled in before B, and a later ref goes in front of those with an equal date, hence B
    // before C.
    ASSERT_EQ(s.order(), (Paths{"D", "B", "C", "A"}));
    s.store.upsert(c.change);
    EXPECT_EQ(s.order(), c.order);
    EXPECT_EQ(s.store.byPath().at(c.change.vaultPath), c.change);
    // Equal sizes show that a moved ref was taken from its old place and is not listed twice.
    EXPECT_EQ(s.store.byPath().size(), s.order().size());
  }
}

TEST(VaultStore, namesGenerationRisesOnlyWhenANoteMayHaveComeGoneOrBeenRenamed) {
  // Gives a title that differs from the path, which ref() alone cannot do.
  const auto titled = [](kf::TextView path, kf::TextView title, double updated) {
    NoteRef r = ref(path, updated);
    r.title = kf::Text(title);
    return r;
  };
  struct Case {
    const char* name;
    std::function<void(VaultStore&)> change;
    bool namesRise;
  };
  // Saving a note under its old title leaves its name alone, whether or not it moves in the list.
  // The last case passes A dated 11 while the store holds it dated 10, so the old ref is not found
  // and the new one counts as an addition.
  const Case cases[] = {
      {.name = "the newest note saved again in place",
       .change = [](VaultStore& store) { store.upsert(ref(u"B", 25)); },
       .namesRise = false},
      {.name = "an older note saved again moves to the front",
       .change = [](VaultStore& store) { store.upsert(ref(u"A", 40)); },
       .namesRise = false},
      {.name = "a stored note under another title",
       .change = [&](VaultStore& store) { store.upsert(titled(u"B", u"Other", 25)); },
       .namesRise = true},
      {.name = "a stored note under another title, moved",
       .change = [&](VaultStore& store) { store.upsert(titled(u"A", u"Other", 40)); },
       .namesRise = true},
      {.name = "a new note",
       .change = [](VaultStore& store) { store.upsert(ref(u"N", 5)); },
       .namesRise = true},
      {.name = "a note removed",
       .change = [](VaultStore& store) { store.remove(u"A"); },
       .namesRise = true},
      {.name = "a note renamed",
       .change = [](VaultStore& store) { store.renameNote(u"A", u"R"); },
       .namesRise = true},
      {.name = "a ref passed with a date not stored is inserted beside the stored one",
       .change = [](VaultStore& store) { store.applyMutation({ref(u"A", 11)}, ref(u"A", 12)); },
       .namesRise = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store s;
    s.fill({ref(u"A", 10), ref(u"B", 20)});
    // Both counters are read after the fill, which has raised them already.
    const int64_t generation = s.store.generation().get();
    const int64_t names = s.store.namesGeneration().get();
    c.change(s.store);
    // The general generation rises by one in each case, also where the names stay the same.
    EXPECT_EQ(s.store.generation().get(), generation + 1);
    EXPECT_EQ(s.store.namesGeneration().get(), names + (c.namesRise ? 1 : 0));
  }
}

TEST(VaultStore, mutationsThatChangeNothingNotifyNothingButRaiseTheGeneration) {
  Store s;
  s.fill({ref(u"A", 10), ref(u"B", 20)});
  // The fill has notified already, so later counts are compared with this one.
  const int notesBefore = s.notesChanged;
  const int64_t generation = s.store.generation().get();

  // Neither a ref to remove nor one to insert: the list stays as it is, yet the mutation still
  // counts.
  s.store.applyMutation({}, std::nullopt);
  EXPECT_EQ(s.store.generation().get(), generation + 1);
  // A stored ref passed with another date is not found.
  s.store.applyMutation({ref(u"A", 11)}, std::nullopt);
  EXPECT_EQ(s.store.generation().get(), generation + 2);
  EXPECT_EQ(s.order(), (Paths{"B", "A"}));
  EXPECT_EQ(s.notesChanged, notesBefore);
  // Two notifications come from the fill and two from the mutations above.
  EXPECT_EQ(s.generationChanged, 2 + 2);

  // Missing paths and equal paths leave even the generation alone.
  s.store.remove(u"Missing");
  s.store.renameNote(u"Missing", u"X");
  s.store.renameNote(u"A", u"A");
  EXPECT_EQ(s.store.generation().get(), generation + 2);
  // A rename that did nothing leaves no event behind, so observers of lastRename are not sent to a
  // path that never changed.
  EXPECT_FALSE(s.store.lastRename().get());

  s.store.remove(u"A");
  EXPECT_EQ(s.order(), (Paths{"B"}));
  EXPECT_FALSE(s.store.byPath().contains(u"A"));
}

// Mutations grouped in a batch give the list that the same mutations give one by one, but the
// list changes (and the generation rises) once, when the batch ends.
TEST(VaultStore, aBatchGivesTheListOfItsMutationsAtOnce) {
  struct Case {
    const char* name;
    std::function<void(VaultStore&)> mutate;
    Paths order;
  };
  // Each case starts from D (30), B (20), C (20), A (10). The later ones mutate one path more than
  // once, where the batch must end with the same result as the single steps.
  const Case cases[] = {
      {.name = "a new ref with an equal date goes before the others of that date",
       .mutate = [](VaultStore& s) { s.upsert(ref(u"N", 20)); },
       .order = {"D", "N", "B", "C", "A"}},
      {.name = "a newer date moves the ref to the front",
       .mutate = [](VaultStore& s) { s.upsert(ref(u"A", 40)); },
       .order = {"A", "D", "B", "C"}},
      {.name = "an older date moves it behind every later ref",
       .mutate = [](VaultStore& s) { s.upsert(ref(u"D", 5)); },
       .order = {"B", "C", "A", "D"}},
      {.name = "a ref of the same date keeps its place among equal neighbours",
       .mutate = [](VaultStore& s) { s.upsert(ref(u"C", 20)); },
       .order = {"D", "B", "C", "A"}},
      {.name = "replaced in place, then moved",
       .mutate =
           [](VaultStore& s) {
             // The first upsert keeps C's place and the second moves it to the front, as 35 is
             // later than D's 30.
             s.upsert(ref(u"C", 20));
             s.upsert(ref(u"C", 35));
           },
       .order = {"C", "D", "B", "A"}},
      {.name = "added, then removed: never listed",
       .mutate =
           [](VaultStore& s) {
             // The batch has to cancel the addition, or N would turn up between D and B at its
             // end.
             s.upsert(ref(u"N", 25));
             s.remove(u"N");
           },
       .order = {"D", "B", "C", "A"}},
      {.name = "added twice: the last ref counts",
       .mutate =
           [](VaultStore& s) {
             s.upsert(ref(u"N", 25));
             s.upsert(ref(u"N", 5));
           },
       .order = {"D", "B", "C", "A", "N"}},
      {.name = "removed, then added back with its date",
       .mutate =
           [](VaultStore& s) {
             // Added back, B counts as the latest ref dated 20 and so goes in front of C, where it
             // was before.
             s.remove(u"B");
             s.upsert(ref(u"B", 20));
           },
       .order = {"D", "B", "C", "A"}},
      {.name = "new refs of one date: the later added first",
       .mutate =
           [](VaultStore& s) {
             // Both dates lie between C's 20 and A's 10. Y came later and stands before X, so a
             // batch must remember the order of additions within one date.
             s.upsert(ref(u"X", 15));
             s.upsert(ref(u"Y", 15));
             s.remove(u"D");
           },
       .order = {"B", "C", "Y", "X", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first run goes without a batch and is held to the same expected order as the second,
    // which ties the two ways together.
    Store one;
    one.fill({ref(u"A", 10), ref(u"C", 20), ref(u"B", 20), ref(u"D", 30)});
    c.mutate(one.store);
    EXPECT_EQ(one.order(), c.order);

    Store s;
    s.fill({ref(u"A", 10), ref(u"C", 20), ref(u"B", 20), ref(u"D", 30)});
    const int64_t generation = s.store.generation().get();
    const int notesChanged = s.notesChanged;
    {
      // The batch applies its mutations when it is destroyed, so the result can be checked only
      // after the closing brace.
      const VaultStore::Batch batch(s.store);
      c.mutate(s.store);
      // Until then readers still see the old list and the old generation.
      EXPECT_EQ(s.order(), (Paths{"D", "B", "C", "A"}));
      EXPECT_EQ(s.store.generation().get(), generation);
    }
    EXPECT_EQ(s.order(), c.order);
    EXPECT_EQ(s.store.generation().get(), generation + 1);
    // The list notifies only a real change, and at most once.
    EXPECT_LE(s.notesChanged, notesChanged + 1);
    EXPECT_EQ(s.store.byPath().size(), c.order.size());
    // The index must hold the very refs that are listed, not those from before the batch.
    for (const NoteRef& listed : s.store.notes().get()) {
      EXPECT_EQ(s.store.byPath().at(listed.vaultPath), listed);
    }
  }

  // A batch without mutations changes nothing at all.
  Store s;
  s.fill({ref(u"A", 10)});
  const int64_t generation = s.store.generation().get();
  { const VaultStore::Batch batch(s.store); }
  EXPECT_EQ(s.store.generation().get(), generation);
}

TEST(VaultStore, renameKeepsThePlaceAndTheDatesAndMovesTheMetadata) {
  Store s;
  s.fill({ref(u"Z", 5), ref(u"A", 10), ref(u"Y", 20)});
  // The hash marks A's entry, so it can be recognised under the new path.
  s.metadata.updateContentHash(std::string(32, 'h'), u"A", at(1));

  s.store.renameNote(u"A", u"B/A");
  // The dates do not change, so the renamed note stays between 20 and 5.
  EXPECT_EQ(s.order(), (Paths{"Y", "B/A", "Z"}));
  const NoteRef& renamed = s.store.byPath().at(u"B/A");
  // Title and folder are derived again from the new path: "B/A" splits into the folder B and the
  // title A, although relativePath was unset before.
  EXPECT_EQ(renamed.title, u"A");
  EXPECT_EQ(renamed.relativePath, kf::Text(u"B"));
  EXPECT_EQ(renamed.updatedAt, at(10));
  EXPECT_EQ(renamed.createdAt, at(1));
  EXPECT_EQ(s.store.lastRename().get(), (VaultStore::RenameEvent{.from = u"A", .to = u"B/A"}));
  EXPECT_FALSE(s.metadata.entries().contains(u"A"));
  EXPECT_EQ(s.metadata.entries().at(u"B/A").contentHash4kb, std::string(32, 'h'));

  // Onto a path that holds a note: that note's ref goes too.
  s.store.renameNote(u"B/A", u"Y");
  EXPECT_EQ(s.order(), (Paths{"Y", "Z"}));
  // The date 10 shows that this is the moved ref, as the former Y had 20. It still stands before Z
  // with 5.
  EXPECT_EQ(s.store.byPath().at(u"Y").updatedAt, at(10));
  EXPECT_EQ(s.store.byPath().size(), 2u);
}

TEST(VaultStore, refMatchingTitleFindsTheNewestCanonicallyEqualTitle) {
  Store s;
  NoteRef old = ref(u"Old/R\u00e9sum\u00e9", 10);
  old.title = u"R\u00e9sum\u00e9";
  NoteRef newer = ref(u"New/R\u00e9sum\u00e9", 20);
  newer.title = u"R\u00e9sum\u00e9";
  // This is the newest ref, but its title has no accents, so the search below must pass over it.
  s.fill({old, newer, ref(u"resume", 30)});
  // The query spells each é as e followed by U+0301, while the stored titles use the single
  // U+00E9. The two forms are canonically equal, and of the two matching notes the one dated 20
  // wins over the one dated 10.
  const auto found = s.store.refMatchingTitle(u"Re\u0301sume\u0301");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->vaultPath, u"New/R\u00e9sum\u00e9");
  // The title "resume" is stored, so this miss shows that letter case counts.
  EXPECT_FALSE(s.store.refMatchingTitle(u"RESUME"));
}

// ASSERT_EQ needs a function returning void, and a failure leaves only this helper, not the test
// that called it.
void setModified(const fs::path& path, double unixSeconds) {
  // utimensat takes the access time first and the modification time second. The casts cut
  // fractions of a second off.
  const timespec times[2] = {{.tv_sec = static_cast<time_t>(unixSeconds), .tv_nsec = 0},
                             {.tv_sec = static_cast<time_t>(unixSeconds), .tv_nsec = 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(VaultStore, loadReadsTheVaultNewestFirstAndPrunesTheMetadata) {
  TempFolder folder;
  VaultManager manager(folder.path(), std::make_shared<WriteEchoTracker>());
  put(folder.path() / "Old.kestrow", "x");
  put(folder.path() / "Work " / "New.kestrow", "x");
  put(folder.path() / "Middle.kestrow", "x");
  // The times lie at least 100 seconds apart and differ from the order of writing, so the expected
  // list can come only from the modification times.
  setModified(folder.path() / "Old.kestrow", 1'700'000'000);
  setModified(folder.path() / "Work " / "New.kestrow", 1'700'000'300);
  setModified(folder.path() / "Middle.kestrow", 1'700'000'100);

  Store s;
  // Middle is in the vault and must keep its first-seen date of 7 through the load. Gone has no
  // file, so its entry must be pruned.
  s.metadata.upsert(u"Middle", at(7));
  s.metadata.upsert(u"Gone", at(7));
  EXPECT_EQ(s.store.load(manager), 3);
  EXPECT_EQ(s.order(), (Paths{"Work /New", "Middle", "Old"}));
  const NoteRef& spaced = s.store.byPath().at(u"Work /New");
  // The space at the end of the folder's name is part of it and survives in both paths.
  EXPECT_EQ(spaced.relativePath, kf::Text(u"Work "));
  EXPECT_EQ(spaced.updatedAt, kf::Date::fromUnix(1'700'000'300));
  EXPECT_EQ(s.store.byPath().at(u"Middle").firstSeenAt, at(7));
  EXPECT_FALSE(s.metadata.entries().contains(u"Gone"));
  // The load also creates metadata for notes it meets for the first time.
  EXPECT_TRUE(s.metadata.entries().contains(u"Old"));
  // A load counts as one change, however many notes it brings.
  EXPECT_EQ(s.store.generation().get(), 1);

  // An empty vault prunes nothing.
  TempFolder empty;
  VaultManager emptyManager(empty.path(), std::make_shared<WriteEchoTracker>());
  // The same store loads another vault: the list is emptied, but the entry for Old stays, and with
  // it the first-seen date.
  EXPECT_EQ(s.store.load(emptyManager), 0);
  EXPECT_TRUE(s.store.notes().get().empty());
  EXPECT_TRUE(s.metadata.entries().contains(u"Old"));

  // A vault folder that cannot be listed is no empty vault: nothing is replaced or pruned.
  ASSERT_EQ(s.store.load(manager), 3);
  const int64_t generation = s.store.generation().get();
  // The folder "unmounted" was never made, so listing it fails.
  VaultManager goneManager(folder.path() / "unmounted", std::make_shared<WriteEchoTracker>());
  EXPECT_FALSE(s.store.load(goneManager));
  EXPECT_EQ(s.store.notes().get().size(), 3u);
  EXPECT_EQ(s.store.generation().get(), generation);
  EXPECT_TRUE(s.metadata.entries().contains(u"Old"));
}

TEST(VaultStore, filesThatShareAVaultPathEnterTheListOnce) {
  TempFolder folder;
  VaultManager manager(folder.path(), std::make_shared<WriteEchoTracker>());
  // Names differing only in normalisation.
  for (const char* file : {"\xc3\xa9.kestrow", "e\xcc\x81.kestrow"}) put(folder.path() / file, "x");
  Store s;
  // The result counts the two files, while list and index hold a single note: é written as one
  // code point and as e with a combining accent both lead to the composed path U+00E9.
  EXPECT_EQ(s.store.load(manager), 2);
  EXPECT_EQ(s.store.byPath().size(), 1u);
  EXPECT_EQ(s.store.notes().get().size(), 1u);
  EXPECT_TRUE(s.store.byPath().contains(u"\u00e9"));
}

TEST(VaultStore, foldersWithSpacesAtTheirEndsAreFoldersOfTheirOwn) {
  TempFolder folder;
  VaultManager manager(folder.path(), std::make_shared<WriteEchoTracker>());
  const struct {
    const char* file;
    const char16_t* vaultPath;
  } cases[] = {
      {.file = "Work/z.kestrow", .vaultPath = u"Work/z"},
      {.file = " Work/z.kestrow", .vaultPath = u" Work/z"},
      {.file = "Work /z.kestrow", .vaultPath = u"Work /z"},
      {.file = " /z.kestrow", .vaultPath = u" /z"},
      {.file = "Plans/ Work /z.kestrow", .vaultPath = u"Plans/ Work /z"},
  };
  // Each file holds its own relative path as its content.
  for (const auto& c : cases) put(folder.path() / c.file, c.file);
  Store s;
  EXPECT_EQ(s.store.load(manager), 5);
  // Trimming folder names would merge the first three notes under "Work/z" and leave fewer than
  // five entries.
  EXPECT_EQ(s.store.byPath().size(), 5u);
  // Each note's vault path leads back to its own file, where an edit lands.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(s.store.byPath().contains(c.vaultPath));
    // For "Plans/ Work /z" the folder is "Plans/ Work " and the name is "z". Were a space lost
    // here, an edit would be written to another folder's file.
    const auto split = kestrow::vault::splitRelativePath(c.vaultPath);
    EXPECT_EQ(manager.fileURL(split.name, split.folder), folder.path() / c.file);
  }
}

TEST(NoteMetadataStore, changesEntriesAndAsksForAWriteOnlyOnARealChange) {
  NoteMetadataStore store;
  int writes = 0;
  // Counts the requests to write; the expected totals below build up from call to call.
  store.writeScheduled().connect([&] { ++writes; });
  const std::string digest(32, 'd');

  EXPECT_EQ(store.upsert(u"A", at(5)).firstSeenAt, at(5));
  // The second upsert keeps the first date, 5, and so asks for no write.
  EXPECT_EQ(store.upsert(u"A", at(9)).firstSeenAt, at(5));
  EXPECT_EQ(writes, 1);

  store.updateContentHash(std::nullopt, u"B", at(3));  // nothing to record
  EXPECT_FALSE(store.entries().contains(u"B"));
  // An unknown path gets a new entry when there is a hash to record, with the given date as its
  // first-seen date. This is the second write.
  store.updateContentHash(digest, u"B", at(3));
  EXPECT_EQ(store.entries().at(u"B"),
            (NoteMetadataStore::Entry{.firstSeenAt = at(3), .contentHash4kb = digest}));
  // The same digest again changes nothing, and the later date is ignored.
  store.updateContentHash(digest, u"B", at(4));
  EXPECT_EQ(writes, 2);
  // For an existing entry a missing hash is a real change: it clears the stored one, the third
  // write. The entry itself remains.
  store.updateContentHash(std::nullopt, u"B", at(4));
  EXPECT_FALSE(store.entries().at(u"B").contentHash4kb);

  store.renameEntry(u"B", u"A");  // replaces A
  // The entry moved from B brings its date 3 along and replaces A's 5. That is the fourth write;
  // the rename of a missing path below adds none.
  EXPECT_EQ(store.entries().at(u"A").firstSeenAt, at(3));
  EXPECT_FALSE(store.entries().contains(u"B"));
  store.renameEntry(u"Missing", u"A");
  EXPECT_EQ(writes, 4);

  // The argument lists the paths to keep, and the result is the number of entries removed.
  EXPECT_EQ(store.pruneOrphans({u"A"}), 0);
  EXPECT_EQ(writes, 4);
  store.upsert(u"C", at(1));
  kf::LogCapture capture;
  // An empty set removes every entry, here A and C. Keeping the metadata of an empty vault is
  // therefore up to the store's load, not to this method.
  EXPECT_EQ(store.pruneOrphans({}), 2);
  EXPECT_TRUE(store.entries().empty());
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"pruned 2 orphaned note-metadata entries"}));
}

}  // namespace
