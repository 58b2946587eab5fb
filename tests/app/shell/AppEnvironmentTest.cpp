#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rename/NoteRenameService.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/AppSettings.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/ParsedNoteLoader.h"
#include "app/switcher/NoteAliasIndex.h"
#include "app/sync/ColdLoadEngine.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultStore.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "tests/app/shell/ShellTesting.h"
#include "tests/app/shell/VaultLifecycleTesting.h"

namespace kestrow::shell {
namespace {

using autocomplete::TriggerKind;
using testing::FakeEditor;
using testing::FakeRenameService;
using testing::FakeRenderHost;
using testing::Journal;
using testing::ShellFolders;

void writeNote(const vault::VaultManager& manager, const std::string& relative,
               const std::string& text) {
  const auto file = manager.vaultURL() / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Runs `task` on the real main loop until it ends (the parse hops to a worker thread).
template <class T>
T runToEnd(kf::Task<T> task) {
  std::optional<T> result;
  kf::spawnMain([&]() -> kf::Task<void> { result = co_await std::move(task); });
  const bool done = kf::turnMainLoopUntil([&] { return result.has_value(); }, 30.0);
  EXPECT_TRUE(done);
  return std::move(*result);
}

TEST(AppEnvironment, adoptingAVaultFlushesTheOldRenameFirstAndListsTheNewVault) {
  ShellFolders folders;
  auto first = folders.vault("First");
  writeNote(*first, "One.kestrow", "one\n");
  auto environment = AppEnvironment::create(first, markup::PrefixMapping::defaultMapping());
  EXPECT_EQ(environment->vaultStore().byPath().size(), 1U);

  Journal journal;
  environment->setNoteRenameService(std::make_shared<FakeRenameService>(journal));
  auto second = folders.vault("Second");
  writeNote(*second, "A.kestrow", "a\n");
  writeNote(*second, "Work/B.kestrow", "b\n");
  environment->adoptVaultManager(second);

  EXPECT_EQ(journal, Journal{"rename"});
  EXPECT_EQ(environment->vaultManager(), second);
  EXPECT_EQ(environment->vaultStore().byPath().size(), 2U);
  EXPECT_TRUE(environment->vaultStore().byPath().contains(u"Work/B"));
}

TEST(AppEnvironment, adoptingAVaultReleasesTheRenderedNotesOfTheOldOneButTheShownNote) {
  ShellFolders folders;
  auto environment = folders.environment();
  Journal journal;
  environment->setNoteRenameService(std::make_shared<FakeRenameService>(journal));
  auto renderHost = std::make_shared<FakeRenderHost>(journal);
  environment->registerWindow({.renderHost = renderHost});
  // A later registration without a pane keeps the registered one.
  environment->registerWindow({.noteSessionState = {}});

  environment->adoptVaultManager(folders.vault("Second"));
  EXPECT_EQ(journal, (Journal{"rename", "render drop inactive"}));

  // A pane that went away is not reached.
  journal.clear();
  renderHost.reset();
  environment->adoptVaultManager(folders.vault("Third"));
  EXPECT_EQ(journal, Journal{"rename"});
}

TEST(AppEnvironment, aRenameRewritesTheOldVaultsLinksBeforeTheServiceFollowsTheNewVault) {
  ShellFolders folders;
  auto first = folders.vault("First");
  writeNote(*first, "Plan.kestrow", "plan\n");
  writeNote(*first, "Other.kestrow", "[[Plan]]\n");
  auto environment = AppEnvironment::create(first, markup::PrefixMapping::defaultMapping());
  const auto& renames = environment->noteRenameService();
  ASSERT_TRUE(renames);
  ASSERT_EQ(renames->renameNote(u"Plan", u"Roadmap"), kf::Text(u"Roadmap"));

  auto second = folders.vault("Second");
  environment->adoptVaultManager(second);

  std::ifstream other(first->vaultURL() / "Other.kestrow", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "[[Roadmap]]\n");
  EXPECT_FALSE(renames->hasPendingPropagation());
  EXPECT_EQ(renames->vaultManager(), second);
}

TEST(AppEnvironment, tellsTheNoteOfAWindowFromItsLiveEditors) {
  ShellFolders folders;
  auto environment = folders.environment();
  Journal journal;
  auto editorA = std::make_shared<FakeEditor>(journal, "A", 10);
  auto editorB = std::make_shared<FakeEditor>(journal, "B", 20);
  environment->registerWindow({.editor = editorA});
  environment->registerWindow({.editor = editorB});
  environment->registerWindow({.editor = editorA});

  EXPECT_EQ(environment->editorVMs().size(), 2U);
  EXPECT_EQ(environment->editorVM(), editorA);
  EXPECT_EQ(environment->noteVaultPathForWindow(20), u"B");
  EXPECT_EQ(environment->noteVaultPathForWindow(30), std::nullopt);
  EXPECT_EQ(environment->noteVaultPathForWindow(0), std::nullopt);

  editorB.reset();
  EXPECT_EQ(environment->noteVaultPathForWindow(20), std::nullopt);
  EXPECT_EQ(environment->editorVMs().size(), 1U);
}

TEST(AppEnvironment, loadsAParsedNoteFromTheVaultOrFailsWithTheReadError) {
  ShellFolders folders;
  auto environment = folders.environment();
  writeNote(*environment->vaultManager(), "Work/Plan.kestrow", "Title\n- first\n- second\n");
  writeNote(*environment->vaultManager(), "Bad.kestrow", std::string("\xff\xfe", 2));
  const ParsedNoteLoadContext context{.coldLoadEngine = environment->coldLoadEngine(),
                                      .vaultManager = environment->vaultManager(),
                                      .flags = environment->parseSettings().flags()};

  const ParsedNoteLoadResult loaded = runToEnd(loadParsedNote(context, u"Work/Plan"));
  ASSERT_TRUE(loaded.has_value());
  const sync::ParsedNote& note = *loaded;
  EXPECT_EQ(note.rawText, u"Title\n- first\n- second\n");
  EXPECT_EQ(note.processedItems.size(), 4U);
  ASSERT_NE(note.document, nullptr);
  EXPECT_TRUE(note.resolverOutput.has_value());

  // The rows come as the resolved tree reads them, for the editor's sync to adopt uncopied.
  writeNote(*environment->vaultManager(), "Work/Shop.kestrow", "+ buy milk\n- milk\n");
  const ParsedNoteLoadResult shop = runToEnd(loadParsedNote(context, u"Work/Shop"));
  ASSERT_TRUE(shop.has_value());
  ASSERT_FALSE(shop->processedItems.empty());
  EXPECT_EQ(shop->processedItems[0].completedByLine(), std::optional<int64_t>(1));
  EXPECT_TRUE(sync::SyncEngine::readAsTree(shop->processedItems, *shop->document));

  EXPECT_FALSE(runToEnd(loadParsedNote(context, u"Missing")).has_value());
  EXPECT_FALSE(runToEnd(loadParsedNote(context, u"Bad")).has_value());
}

TEST(AppEnvironment, aVaultBindingStartsAnEmptyParsedNoteCacheOverTheNewVault) {
  ShellFolders folders;
  auto first = folders.vault("First");
  writeNote(*first, "Plan.kestrow", "old\n");
  auto environment = AppEnvironment::create(first, markup::PrefixMapping::defaultMapping());
  auto loaded = runToEnd(environment->parsedNoteCache()->parsedNote(u"Plan"));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ((*loaded)->rawText, u"old\n");
  const auto oldCache = environment->parsedNoteCache();

  auto second = folders.vault("Second");
  writeNote(*second, "Plan.kestrow", "new\n");
  environment->adoptVaultManager(second);
  EXPECT_NE(environment->parsedNoteCache(), oldCache);
  EXPECT_EQ(environment->parsedNoteCache()->count(), 0);
  loaded = runToEnd(environment->parsedNoteCache()->parsedNote(u"Plan"));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ((*loaded)->rawText, u"new\n");

  // A parser switch empties the cache.
  environment->parseSettings().setCompletionDeletesTask(
      !environment->parseSettings().completionDeletesTask());
  EXPECT_EQ(environment->parsedNoteCache()->count(), 0);
}

// The Markup settings store the mapping in the application's store: what was parsed with the
// old prefixes goes, and a note read afterwards (the open note, read again) takes the new ones.
TEST(AppEnvironment, aStoredPrefixMappingChangeParsesNotesReadAfterItWithTheNewPrefixes) {
  ShellFolders folders;
  auto environment = folders.environment();
  writeNote(*environment->vaultManager(), "Plan.kestrow", "* milk\n' eggs");
  kf::Defaults& defaults = appUserDefaults();
  const auto types = [&] {
    const auto loaded = runToEnd(environment->parsedNoteCache()->parsedNote(u"Plan"));
    std::vector<markup::ItemType> read;
    if (loaded) {
      for (const auto& item : (*loaded)->processedItems) read.push_back(item.type);
    }
    return read;
  };
  using markup::ItemType;
  ASSERT_EQ(types(), (std::vector<ItemType>{ItemType::bullet, ItemType::plainText}));

  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(mapping.setPrefixForType(u"'", ItemType::bullet));
  const auto storeMapping = [&] {
    defaults.set(std::string(markup::prefixMappingKey),
                 kf::PlistValue(kf::toUtf8(mapping.rawValue())));
  };
  storeMapping();
  EXPECT_EQ(environment->parsedNoteCache()->count(), 0) << "the old parses are dropped";
  EXPECT_EQ(environment->currentPrefixMapping().rawValue(), mapping.rawValue());
  EXPECT_EQ(environment->coldLoadEngine()->parser()->prefixMapping().rawValue(),
            mapping.rawValue());
  EXPECT_EQ(types(), (std::vector<ItemType>{ItemType::plainText, ItemType::bullet}));

  // The same mapping again, or another key, keeps what was parsed.
  storeMapping();
  defaults.set("unrelatedKey", kf::PlistValue(true));
  EXPECT_EQ(environment->parsedNoteCache()->count(), 1);

  defaults.remove(std::string(markup::prefixMappingKey));
  defaults.remove("unrelatedKey");
  EXPECT_EQ(environment->currentPrefixMapping().rawValue(),
            markup::PrefixMapping::defaultMapping().rawValue());
  EXPECT_EQ(types(), (std::vector<ItemType>{ItemType::bullet, ItemType::plainText}));
}

TEST(AppEnvironment, theNoteAliasesAreReadWithTheStoredMetadataPrefix) {
  ShellFolders folders;
  auto environment = folders.environment();
  writeNote(*environment->vaultManager(), "Plan.kestrow", "Plan\n' aliases=Trip\n");
  ASSERT_TRUE(environment->vaultStore().load(*environment->vaultManager()));
  switcher::NoteAliasIndex& aliases = *environment->noteAliasIndex();
  const auto aliasesOfPlan = [&] {
    aliases.rebuild();
    EXPECT_TRUE(kf::turnMainLoopUntil(
        [&] { return !aliases.isBuilding() && aliases.builtGeneration() >= 0; }, 30.0));
    const auto found = aliases.aliasesByID().find(u"Plan");
    return found != aliases.aliasesByID().end() ? found->second : std::vector<kf::Text>{};
  };
  EXPECT_TRUE(aliasesOfPlan().empty()) << "not a metadata line under the built-in prefixes";

  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(mapping.setPrefixForType(u"'", markup::ItemType::metadata));
  appUserDefaults().set(std::string(markup::prefixMappingKey),
                        kf::PlistValue(kf::toUtf8(mapping.rawValue())));
  EXPECT_EQ(aliasesOfPlan(), std::vector<kf::Text>{u"Trip"});
  appUserDefaults().remove(std::string(markup::prefixMappingKey));
  EXPECT_TRUE(aliasesOfPlan().empty());
}

TEST(AppSettings, autocompleteKindsFollowTheirSwitches) {
  ShellFolders folders;
  struct Case {
    const char* name;
    std::vector<std::string> switchedOff;
    std::set<TriggerKind> expected;
  };
  std::set<TriggerKind> all;
  for (int kind = 0; kind < static_cast<int>(autocomplete::triggerKindCount); ++kind) {
    all.insert(static_cast<TriggerKind>(kind));
  }
  std::vector<std::string> everySwitch;
  for (const auto& entry : autocompleteSwitches()) everySwitch.emplace_back(entry.key);
  std::set<TriggerKind> withoutMedia = all;
  withoutMedia.erase(TriggerKind::media);
  withoutMedia.erase(TriggerKind::inlineMediaEmbed);
  const Case cases[] = {
      {.name = "nothing stored", .switchedOff = {}, .expected = all},
      {.name = "every switch off",
       .switchedOff = everySwitch,
       .expected = {TriggerKind::directiveHeading, TriggerKind::timerMode}},
      {.name = "media off", .switchedOff = {"autocompleteMedia"}, .expected = withoutMedia},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kf::Defaults defaults("autocomplete-test", folders.root());
    for (const auto& key : c.switchedOff) defaults.set(key, kf::PlistValue(false));
    EXPECT_EQ(autocompleteEnabledKinds(defaults), c.expected);
  }
}

TEST(ParsedNoteLoader, readsTheDisabledPrefixesSetting) {
  ShellFolders folders;
  kf::Defaults defaults("disabled-test", folders.root());
  EXPECT_TRUE(loadDisabledPrefixes(defaults).isEmpty());
  defaults.set("disabledPrefixes", kf::PlistValue(std::string(R"(["task", "nonsense"])")));
  EXPECT_EQ(loadDisabledPrefixes(defaults), markup::ItemTypeSet{markup::ItemType::task});
  // An element that is not a name spoils the whole list: every prefix stays on.
  defaults.set("disabledPrefixes", kf::PlistValue(std::string(R"(["task", 3])")));
  EXPECT_TRUE(loadDisabledPrefixes(defaults).isEmpty());
  defaults.set("disabledPrefixes", kf::PlistValue(std::string("[")));
  EXPECT_TRUE(loadDisabledPrefixes(defaults).isEmpty());
}

}  // namespace
}  // namespace kestrow::shell
