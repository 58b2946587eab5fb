/*
 * Checks that an automation service taken from the environment before a vault switch works on the
 * new vault afterwards. The test binds one vault, adopts a second, then saves a note and looks for
 * it on disk, in the note list and in the cache.
 */
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "app/automation/NoteAutomationService.h"
#include "app/shell/AppEnvironment.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/MainThread.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::automation {
namespace {

// The container's automation service follows every vault binding: its writes go to the vault
// bound last and land in that vault's note list and cache.
TEST(AutomationBinding, theServiceWritesIntoTheVaultBoundLast) {
  kf::markMainThread();
  shell::testing::ShellFolders folders;
  auto first = folders.vault("First");
  auto environment = shell::AppEnvironment::create(first, markup::PrefixMapping::defaultMapping());
  // Taken once, before the switch: the later checks go through this same reference.
  const auto& service = environment->noteAutomationService();
  ASSERT_TRUE(service);
  EXPECT_EQ(service->vaultManager(), first);

  auto second = folders.vault("Second");
  environment->adoptVaultManager(second);
  EXPECT_EQ(service->vaultManager(), second);
  // Compared after the switch, so a service still holding an earlier cache would fail here.
  EXPECT_EQ(service->parsedNoteCache(), environment->parsedNoteCache());

  // Without a folder the title is the whole vault path, hence "Written.kestrow" at the vault's
  // root.
  editor::Note note = editor::Note::makeNew(u"Written", std::nullopt);
  note.rawText = u"+ by automation";
  ASSERT_TRUE(service->persistNote(note));
  EXPECT_TRUE(std::filesystem::exists(second->vaultURL() / "Written.kestrow"));
  EXPECT_FALSE(std::filesystem::exists(first->vaultURL() / "Written.kestrow"));
  EXPECT_TRUE(environment->vaultStore().byPath().contains(u"Written"));
  EXPECT_TRUE(environment->parsedNoteCache()->cachedNote(u"Written"));
}

}  // namespace
}  // namespace kestrow::automation
