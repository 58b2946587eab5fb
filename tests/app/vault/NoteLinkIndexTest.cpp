/*
 * Checks how link targets resolve to notes and how the index keeps outgoing links and backlinks.
 * Each test fills a vault's note list, then asks the index, which brings its tables up to date
 * with that list during resolve and not when the list changes. Links given to recordOutgoing take
 * effect at once, but the next rebuild drops those whose source is not in the list. Comparing
 * generation with builtGeneration tells whether the tables are behind.
 */
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/vault/NoteLinkIndex.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/NotePath.h"
#include "app/vault/VaultStore.h"

namespace kestrow::vault {
namespace {

using Resolution = formatting::NoteLinkResolution;
using PathSet = NoteLinkIndex::PathSet;
using LinkMap = std::map<kf::Text, PathSet>;

// Derives title and folder from the path, so "A/Plan" gives the title "Plan" in folder "A". Of the
// dates only the update time varies; the first test uses it to swap the order of two notes.
NoteRef ref(const kf::Text& path, double updated) {
  const SplitPath split = splitRelativePath(path);
  return NoteRef{.vaultPath = path,
                 .title = split.name,
                 .relativePath = split.folder,
                 .createdAt = kf::Date{.secondsSinceReference = 1},
                 .updatedAt = kf::Date{.secondsSinceReference = updated},
                 .firstSeenAt = kf::Date{.secondsSinceReference = 1},
                 .contentHash4kb = std::nullopt};
}

Resolution resolved(const kf::Text& path) { return {Resolution::Resolved{.vaultPath = path}}; }
// The order of the paths matters to the comparison. The tests list them sorted by path, whatever
// the update times.
Resolution ambiguous(std::vector<kf::Text> paths) {
  return {Resolution::Ambiguous{.vaultPaths = std::move(paths)}};
}
const Resolution missing{Resolution::Missing{}};

// The store refers to the metadata and the index to the store, so the members must stay in this
// order. Notes are added after the index exists, and the index builds nothing until the first
// resolve.
struct Vault {
  NoteMetadataStore metadata;
  VaultStore store{metadata};
  NoteLinkIndex index{store};

  explicit Vault(const std::vector<NoteRef>& refs) {
    for (const NoteRef& note : refs) store.upsert(note);
  }
};

// Blanks around a target are trimmed, including the tab, U+00A0 and U+2003, but not a newline.
// Case and inner spaces count. A target with "/" is looked up as a path alone: "/Plan" and
// "Deep/Café" are missing although notes with those titles exist. One that is blank after trimming
// names nothing.
TEST(NoteLinkIndex, resolvesTitlesAndPathsExactlyAfterTrimmingAndComposition) {
  struct Case {
    const char* target;
    Resolution expected;
  };
  const Case cases[] = {
      {"Plan", ambiguous({u"A/Plan", u"B/Plan"})},
      {" Plan\t", ambiguous({u"A/Plan", u"B/Plan"})},
      {"\u00a0Plan\u2003", ambiguous({u"A/Plan", u"B/Plan"})},
      {"plan", missing},
      {"Plan\n", missing},
      {"A/Plan", resolved(u"A/Plan")},
      {" A/Plan ", resolved(u"A/Plan")},
      {"a/Plan", missing},
      {"C/Plan", missing},
      {"/Plan", missing},
      {"Solo", resolved(u"Solo")},
      {"Caf\u00e9", resolved(u"Caf\u00e9")},
      {"Cafe\u0301", resolved(u"Caf\u00e9")},
      {"Deep/Cafe\u0301 au lait", resolved(u"Deep/Caf\u00e9 au lait")},
      {"Deep/Caf\u00e9", missing},
      {"Two  Spaces", resolved(u"Two  Spaces")},
      {"Two Spaces", missing},
      {"", missing},
      {" \t ", missing},
  };
  // The two orders of the ambiguous pair in the note list give the same answers.
  for (const bool aIsNewer : {true, false}) {
    SCOPED_TRACE(aIsNewer ? "A/Plan newest" : "B/Plan newest");
    // The update times 5 and 3 trade places between the rounds, with "Solo" at 4 in between.
    Vault vault({ref(u"A/Plan", aIsNewer ? 5 : 3), ref(u"B/Plan", aIsNewer ? 3 : 5),
                 ref(u"Solo", 4), ref(u"Caf\u00e9", 2), ref(u"Deep/Caf\u00e9 au lait", 2),
                 ref(u"Two  Spaces", 1)});
    for (const Case& test : cases) {
      const std::string target(test.target);
      SCOPED_TRACE(target);
      EXPECT_EQ(vault.index.resolve(kf::toUtf16(target)), test.expected);
    }
  }
}

// The target is first tried as written and trimmed only if no such path exists. " Work/z"
// therefore finds the spaced folder, while " Work/z " matches no path as it stands, loses the
// blanks at both ends and finds "Work/z". The space inside " Work /z" is not at an end, so
// trimming could not produce that path.
TEST(NoteLinkIndex, aPathWrittenWithOuterSpacesNamesTheNoteOfExactlyThatPathFirst) {
  struct Case {
    const char* target;
    Resolution expected;
  };
  // " Work" and "Work" are two folders; "Home" has no spaced twin.
  const Case cases[] = {
      {" Work/z", resolved(u" Work/z")},
      {"Work/z", resolved(u"Work/z")},
      {" Work/z ", resolved(u"Work/z")},
      {"\t Work/z", resolved(u"Work/z")},
      {" Work /z", resolved(u" Work /z")},
      {" Home/z", resolved(u"Home/z")},
      {" Home/q", missing},
      // Without "/" it names a title, which every one of these notes has.
      {" z", ambiguous({u" Work /z", u" Work/z", u"Home/z", u"Work/z", u"z"})},
  };
  Vault vault({ref(u" Work/z", 3), ref(u"Work/z", 2), ref(u" Work /z", 2), ref(u"Home/z", 1),
               ref(u"z", 1)});
  for (const Case& test : cases) {
    const std::string target(test.target);
    SCOPED_TRACE(target);
    EXPECT_EQ(vault.index.resolve(kf::toUtf16(target)), test.expected);
  }
}

// Here the notes are decomposed and the links composed, the reverse of the "Cafe" cases above, so
// the names from the list need composing as well as the targets.
TEST(NoteLinkIndex, aDecomposedNoteResolvesUnderItsComposedTitleAndPath) {
  Vault vault({ref(u"Re\u0301sume\u0301", 1), ref(u"Dossier/Cafe\u0301", 2)});
  EXPECT_EQ(vault.index.resolve(u"R\u00e9sum\u00e9"), resolved(u"R\u00e9sum\u00e9"));
  EXPECT_EQ(vault.index.resolve(u"Dossier/Caf\u00e9"), resolved(u"Dossier/Caf\u00e9"));
}

// A long note links to a few notes many times: every answer naming one note holds that note's
// path once, whichever way the link names it, until the note list changes.
TEST(NoteLinkIndex, answersNamingOneNoteShareItsPath) {
  Vault vault({ref(u"Deep/Plan", 1), ref(u"Solo", 2)});
  // Returns the path by value, since the pointer into the local answer ends with this call. If the
  // target does not resolve, the expectation fails and an empty text comes back.
  const auto pathOf = [&](kf::TextView target) {
    const Resolution answer = vault.index.resolve(target);
    const auto* resolved = std::get_if<Resolution::Resolved>(&answer.value);
    EXPECT_NE(resolved, nullptr) << kf::toUtf8(target);
    return resolved != nullptr ? resolved->vaultPath : kf::SharedText();
  };
  const kf::SharedText first = pathOf(u"Plan");
  EXPECT_EQ(first, kf::SharedText(u"Deep/Plan"));
  // The same note reached by title, by trimmed title and by path. Equal text would not be enough
  // here, as separate copies are equal too; sharesWith asks for the same storage.
  for (const kf::TextView target : {u"Plan", u" Plan ", u"Deep/Plan"}) {
    SCOPED_TRACE(kf::toUtf8(target));
    EXPECT_TRUE(pathOf(target).sharesWith(first));
  }
  // A different note must not share, or the checks above would prove nothing.
  EXPECT_FALSE(pathOf(u"Solo").sharesWith(first));
}

TEST(NoteLinkIndex, tablesFollowTheNoteListOnlyAtTheNextResolve) {
  Vault vault({ref(u"A/Plan", 2), ref(u"B/Plan", 3), ref(u"C", 1)});
  // -1 stands for tables that have not been built yet. Links can be recorded before that.
  EXPECT_EQ(vault.index.builtGeneration(), -1);
  vault.index.recordOutgoing(u"C", {u"A/Plan", u"B/Plan"});
  vault.index.recordOutgoing(u"B/Plan", {u"A/Plan"});
  vault.index.recordOutgoing(u"Ghost/Note", {u"A/Plan"});  // not in the list: the build drops it
  EXPECT_EQ(vault.index.resolve(u"Plan"), ambiguous({u"A/Plan", u"B/Plan"}));
  EXPECT_EQ(vault.index.builtGeneration(), vault.index.generation());
  EXPECT_EQ(vault.index.outgoing(),
            (LinkMap{{u"B/Plan", {u"A/Plan"}}, {u"C", {u"A/Plan", u"B/Plan"}}}));

  vault.store.remove(u"B/Plan");
  EXPECT_NE(vault.index.generation(), vault.index.builtGeneration());
  // Nothing changes before the next resolve.
  EXPECT_EQ(vault.index.backlinks().at(u"B/Plan"), PathSet{u"C"});
  // Recording does not check the note list, so this source stays visible until the next rebuild
  // drops it.
  vault.index.recordOutgoing(u"Ghost/Note", {u"A/Plan"});
  EXPECT_TRUE(vault.index.outgoing().contains(u"Ghost/Note"));

  EXPECT_EQ(vault.index.resolve(u"Plan"), resolved(u"A/Plan"));
  EXPECT_EQ(vault.index.resolve(u"B/Plan"), missing);
  // The removed note is gone as a source, yet "C" keeps its link to it among the outgoing links.
  // Backlinks are listed only for notes that exist, so "B/Plan" has no entry there.
  EXPECT_EQ(vault.index.outgoing(), (LinkMap{{u"C", {u"A/Plan", u"B/Plan"}}}));
  EXPECT_EQ(vault.index.backlinks(), (LinkMap{{u"A/Plan", {u"C"}}}));
}

// The answers read only the notes' names: a note saved anew under its own path and title keeps
// the generation the link passes compare, a note added moves it.
TEST(NoteLinkIndex, aNoteSavedAnewUnderItsNameKeepsTheGeneration) {
  Vault vault({ref(u"A/Plan", 2), ref(u"C", 1)});
  EXPECT_EQ(vault.index.resolve(u"Plan"), resolved(u"A/Plan"));
  const int64_t before = vault.index.generation();
  const int64_t listBefore = vault.store.generation().get();

  // Saving moves the store's own counter but not the index's, so the tables built before still
  // count as current.
  vault.store.upsert(ref(u"C", 5));
  EXPECT_NE(vault.store.generation().get(), listBefore);
  EXPECT_EQ(vault.index.generation(), before);
  EXPECT_EQ(vault.index.builtGeneration(), before);

  // A second note titled "Plan" turns the single answer into an ambiguous one, which needs a
  // rebuild.
  vault.store.upsert(ref(u"B/Plan", 6));
  EXPECT_NE(vault.index.generation(), before);
  EXPECT_EQ(vault.index.resolve(u"Plan"), ambiguous({u"A/Plan", u"B/Plan"}));
  EXPECT_EQ(vault.index.builtGeneration(), vault.index.generation());
}

TEST(NoteLinkIndex, aRenamedNoteIsFoundOnlyUnderItsNewTitleAndPath) {
  Vault vault({ref(u"A/Plan", 2), ref(u"Other", 1)});
  // These links are filed under the old path. The rename does not carry them over to "B/Roadmap",
  // so after the next resolve both maps are empty.
  vault.index.recordOutgoing(u"A/Plan", {u"Other"});
  EXPECT_EQ(vault.index.resolve(u"Plan"), resolved(u"A/Plan"));
  vault.store.renameNote(u"A/Plan", u"B/Roadmap");
  EXPECT_EQ(vault.index.resolve(u"Plan"), missing);
  EXPECT_EQ(vault.index.resolve(u"A/Plan"), missing);
  EXPECT_EQ(vault.index.resolve(u"Roadmap"), resolved(u"B/Roadmap"));
  EXPECT_TRUE(vault.index.outgoing().empty());
  EXPECT_TRUE(vault.index.backlinks().empty());
}

// The steps run on one index, and each lists the complete maps expected after it. No resolve is
// called, so both maps must be right as soon as recordOutgoing returns. In the third step "S" goes
// from T and U to U and "Café": the backlink entry of T disappears, "Café" gains one and U keeps
// its own. An entry left without links is removed rather than kept as an empty set.
TEST(NoteLinkIndex, recordingReplacesTheLinksOfANoteAndKeepsBacklinksInStep) {
  Vault vault({ref(u"S", 1), ref(u"T", 1), ref(u"U", 1), ref(u"Caf\u00e9", 1)});
  struct Step {
    const char* title;
    kf::Text source;
    PathSet targets;
    LinkMap outgoing;
    LinkMap backlinks;
  };
  const Step steps[] = {
      {"first links", u"S", {u"T", u"U"}, {{u"S", {u"T", u"U"}}}, {{u"T", {u"S"}}, {u"U", {u"S"}}}},
      {"the same again",
       u"S",
       {u"T", u"U"},
       {{u"S", {u"T", u"U"}}},
       {{u"T", {u"S"}}, {u"U", {u"S"}}}},
      {"one dropped, one added in decomposed form",
       u"S",
       {u"U", u"Cafe\u0301"},
       {{u"S", {u"Caf\u00e9", u"U"}}},
       {{u"Caf\u00e9", {u"S"}}, {u"U", {u"S"}}}},
      {"a second source",
       u"T",
       {u"U"},
       {{u"S", {u"Caf\u00e9", u"U"}}, {u"T", {u"U"}}},
       {{u"Caf\u00e9", {u"S"}}, {u"U", {u"S", u"T"}}}},
      {"an empty set removes the source", u"S", {}, {{u"T", {u"U"}}}, {{u"U", {u"T"}}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.title);
    vault.index.recordOutgoing(step.source, step.targets);
    EXPECT_EQ(vault.index.outgoing(), step.outgoing);
    EXPECT_EQ(vault.index.backlinks(), step.backlinks);
  }
}

}  // namespace
}  // namespace kestrow::vault
