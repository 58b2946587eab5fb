/*
 * Checks how a tutorial note is chosen by language, copied into a vault and brought back on
 * request. Seeding runs at launch, subject to launch conditions, the vault's content and a marker
 * in its settings, while restoring looks for an existing tutorial first and writes only when it
 * finds none. Both take their text and images from a resource folder, here the one in the source
 * tree. The vault manager ties the steps together by supplying paths, settings and the tracker
 * that recognises the app's own writes.
 */
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "app/vault/TutorialNoteSeeder.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Log.h"
#include "tests/app/vault/FileFaults.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::vault {
namespace {

namespace fs = std::filesystem;
namespace Seeder = TutorialNoteSeeder;
using testing::contents;
using testing::names;
using testing::put;
using testing::ScopedFolderOpenFault;
using testing::TempFolder;

// The build must define KESTROW_SOURCE_DIR, so the tests read the real resource files whatever the
// working directory is.
const fs::path resources = fs::path(KESTROW_SOURCE_DIR) / "resources";

TEST(TutorialNoteSeeder, picksTheVariantOfTheFirstLanguageThatHasOne) {
  struct Case {
    std::vector<std::string> languages;
    kf::Text title;
  };
  // Languages are tried in order, and the first with a variant wins. "fr-CA" matches French before
  // "de" is looked at, "sv" has none and gives way to "nl", and English is the fallback for no
  // match or an empty list. "en-GB" counts as a match, so it is not passed over for "de". Region,
  // encoding and modifier don't prevent a match, as "de_CH@euro" shows, and neither does letter
  // case.
  const std::vector<Case> cases = {
      {{"fr-CA", "de"}, u"Bienvenue dans Kestrow"},
      {{"en-GB", "de"}, u"Welcome to Kestrow"},
      {{"sv", "nl"}, u"Welkom bij Kestrow"},
      {{"sv"}, u"Welcome to Kestrow"},
      {{}, u"Welcome to Kestrow"},
      {{"pt-PT"}, u"Boas-vindas ao Kestrow"},
      {{"pt_BR.UTF-8", "pt_BR", "pt"}, u"Boas-vindas ao Kestrow"},
      {{"de_CH@euro"}, u"Willkommen bei Kestrow"},
      {{"JA"}, u"Kestrow\u3078\u3088\u3046\u3053\u305d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages.empty() ? "(none)" : c.languages.front());
    EXPECT_EQ(Seeder::localizedVariant(c.languages).noteTitle, c.title);
  }
  // A reader of European Portuguese gets the Brazilian text, the one resource used for both.
  EXPECT_EQ(Seeder::localizedVariant({"pt-PT"}).resourceName, "Welcome to Kestrow.pt-BR");
}

TEST(TutorialNoteSeeder, everyVariantHasItsResource) {
  std::vector<Seeder::Variant> all{Seeder::englishVariant()};
  for (const auto& [code, variant] : Seeder::variants()) all.push_back(variant);
  for (const auto& variant : all) {
    SCOPED_TRACE(variant.resourceName);
    // contents() gives an empty string for a file it can't open, so this check fails for an absent
    // resource as well as for an empty one.
    EXPECT_FALSE(
        contents(resources / "TutorialSeed" / (variant.resourceName + ".kestrow")).empty());
  }
}

// The vault path is a subfolder that the fixture itself does not create. The temporary folder is
// declared before the manager because the manager's path is built from it, and members are
// destroyed in reverse order, so the manager is gone before its folder is removed.
class TutorialSeedVault : public ::testing::Test {
 protected:
  TutorialSeedVault() : manager(folder.path() / "vault", std::make_shared<WriteEchoTracker>()) {}
  TempFolder folder;
  VaultManager manager;
  const Seeder::Variant german = Seeder::localizedVariant({"de"});
};

TEST_F(TutorialSeedVault, seedsAnEmptyVaultOnceAndMarksIt) {
  const fs::path vault = manager.vaultURL();
  // A file already at the name of one tutorial image. Seeding must add the other two and leave
  // this one with its content. An image is not a note, so it doesn't stop the vault from counting
  // as empty.
  put(vault / "kestrow-media" / "kelp-forest-tide.jpg", "mine");
  ASSERT_TRUE(Seeder::seedIfNeeded(manager, {}, resources, german));
  EXPECT_EQ(contents(vault / "Willkommen bei Kestrow.kestrow"),
            contents(resources / "TutorialSeed" / "Welcome to Kestrow.de.kestrow"));
  EXPECT_EQ(names(vault / "kestrow-media"),
            (std::vector<std::string>{"harbor-morning-reed.jpg", "kelp-forest-tide.jpg",
                                      "moss-river-stone.jpg"}));
  EXPECT_EQ(contents(vault / "kestrow-media" / "kelp-forest-tide.jpg"), "mine");
  EXPECT_TRUE(manager.loadSettings().tutorialSeeded);
  EXPECT_TRUE(manager.echoTracker()->isEcho(
      vault / "Willkommen bei Kestrow.kestrow",
      std::string_view(contents(vault / "Willkommen bei Kestrow.kestrow"))));

  // With the note deleted the vault holds no notes again, so only the marker can prevent a second
  // copy. A user who deletes the tutorial doesn't get it back at the next launch.
  fs::remove(vault / "Willkommen bei Kestrow.kestrow");
  EXPECT_FALSE(Seeder::seedIfNeeded(manager, {}, resources, german));
  EXPECT_FALSE(fs::exists(vault / "Willkommen bei Kestrow.kestrow"));
}

TEST_F(TutorialSeedVault, seedsOnlyWhenTheLaunchAndTheVaultAllow) {
  struct Case {
    const char* name;
    Seeder::SeedConditions conditions;
    bool holdsANote;
    bool seeded;
  };
  // A given vault or a background launch each prevents seeding, and the seedTutorial flag
  // overrides either of them. In the last case the conditions allow it, but a note in a subfolder
  // is enough to make the vault count as used.
  const std::vector<Case> cases = {
      {"ordinary launch", {}, false, true},
      {"vault given", {.hasVaultOverride = true}, false, false},
      {"vault given with the flag", {.seedTutorial = true, .hasVaultOverride = true}, false, true},
      {"background", {.isBackground = true}, false, false},
      {"background with the flag", {.seedTutorial = true, .isBackground = true}, false, true},
      {"vault holds a note", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new vault for each case, since the marker or note left by one seeding would block the
    // next.
    TempFolder caseFolder;
    VaultManager caseManager(caseFolder.path(), std::make_shared<WriteEchoTracker>());
    if (c.holdsANote) put(caseFolder.path() / "Work" / "Plan.kestrow", "plan");
    EXPECT_EQ(Seeder::seedIfNeeded(caseManager, c.conditions, resources, german), c.seeded);
    // The marker is set only when the note was really written. A skipped launch leaves it unset,
    // so a later ordinary launch can still seed.
    EXPECT_EQ(caseManager.loadSettings().tutorialSeeded, c.seeded);
  }
}

TEST_F(TutorialSeedVault, restoreFindsATutorialInAnyLanguageAndWritesNothing) {
  const fs::path vault = manager.vaultURL();
  // The English title in a subfolder, while German is asked for: the search covers all variants
  // and the whole vault, not just the expected name at the top.
  put(vault / "Guides" / "Welcome to Kestrow.kestrow", "edited");
  const auto restored = Seeder::restore(manager, german, resources);
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored,
            (Seeder::Restored{.vaultPath = u"Guides/Welcome to Kestrow", .restored = false}));
  // names() would also list hidden entries, so this shows that no settings folder, image or second
  // note was created.
  EXPECT_EQ(names(vault), std::vector<std::string>{"Guides"});
}

TEST_F(TutorialSeedVault, restoreWritesTheNoteAndSetsTheMarker) {
  const auto restored = Seeder::restore(manager, german, resources);
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored,
            (Seeder::Restored{.vaultPath = u"Willkommen bei Kestrow", .restored = true}));
  EXPECT_TRUE(fs::exists(manager.vaultURL() / "Willkommen bei Kestrow.kestrow"));
  EXPECT_TRUE(manager.loadSettings().tutorialSeeded);
}

TEST_F(TutorialSeedVault, restoreWritesTheNoteWithoutSearchingAVaultItCannotList) {
  const fs::path vault = manager.vaultURL();
  put(vault / "Guides" / "Welcome to Kestrow.kestrow", "edited");
  // Declared outside the block so that the result outlives the fault, which ends with the block
  // and doesn't disturb the checks that follow.
  std::optional<Seeder::Restored> restored;
  {
    ScopedFolderOpenFault unlistable(vault);
    restored = Seeder::restore(manager, german, resources);
  }
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored,
            (Seeder::Restored{.vaultPath = u"Willkommen bei Kestrow", .restored = true}));
  EXPECT_EQ(contents(vault / "Willkommen bei Kestrow.kestrow"),
            contents(resources / "TutorialSeed" / "Welcome to Kestrow.de.kestrow"));
  // The tutorial in Guides could not be found without a listing, so a second one was written at
  // the top of the vault. The edited one is left as it was.
  EXPECT_EQ(contents(vault / "Guides" / "Welcome to Kestrow.kestrow"), "edited");
  EXPECT_TRUE(manager.loadSettings().tutorialSeeded);

  // Unlisted again, the note now at the tutorial's name is the one found; it is not rewritten.
  put(vault / "Willkommen bei Kestrow.kestrow", "my notes");
  {
    ScopedFolderOpenFault unlistable(vault);
    restored = Seeder::restore(manager, german, resources);
  }
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored,
            (Seeder::Restored{.vaultPath = u"Willkommen bei Kestrow", .restored = false}));
  // The note's own path can be checked without listing the folder, which is how existing text at
  // that name is noticed and kept.
  EXPECT_EQ(contents(vault / "Willkommen bei Kestrow.kestrow"), "my notes");
}

TEST_F(TutorialSeedVault, failuresWriteNothingAndNeverReplaceAFile) {
  kf::LogCapture log;
  TempFolder emptyResources;
  // With no resource to copy, seeding returns false and restoring returns nullopt. The marker
  // stays unset in both cases, so seeding remains possible once the resource is there.
  EXPECT_FALSE(Seeder::seedIfNeeded(manager, {}, emptyResources.path(), german));
  EXPECT_EQ(Seeder::restore(manager, german, emptyResources.path()), std::nullopt);
  EXPECT_FALSE(manager.loadSettings().tutorialSeeded);
  ASSERT_FALSE(log.messages().empty());
  EXPECT_EQ(log.messages().front(), "Tutorial seed resource missing from bundle; skipping copy");

  // The writing step never replaces a file at the note's name (an edited tutorial).
  const fs::path target = manager.fileURL(german.noteTitle, std::nullopt);
  put(target, "user text");
  // Calls the copying step directly, without the checks that seeding and restoring make
  // beforehand, so the refusal to overwrite must come from the step itself.
  EXPECT_FALSE(Seeder::copyTutorial(manager, resources, german.resourceName, german.noteTitle));
  EXPECT_EQ(contents(target), "user text");
}

}  // namespace
}  // namespace kestrow::vault
