/*
 * Checks that a vault's file of ignored words, the spelling checker and the binding between them
 * stay in step. SharedIgnoredSpelling lends a store to the longer-lived IgnoredSpellingWords,
 * which passes words on to the checker and calls back on a change. The tests act on the binding or
 * the words, then look at the checker, the current store and what the store loads.
 */
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "app/vault/SpellingIgnoreStore.h"
#include "app/window/SharedIgnoredSpelling.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::window {
namespace {

class SharedIgnoredSpellingTest : public ::testing::Test {
 protected:
  void write(const std::filesystem::path& file, const std::string& json) {
    // An ofstream does not create missing folders, and without them the write would fail silently.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << json;
  }

  vault::testing::TempFolder folder;
  std::filesystem::path file = folder.path() / ".kestrow" / "spelling.json";
  editor::SpellDocumentIgnoreList checker;
  int notified = 0;
  // Starts without a store. It uses checker and notified, which are declared before it so that
  // they outlive it.
  editor::IgnoredSpellingWords words{nullptr, checker, [this] { ++notified; }};
};

TEST_F(SharedIgnoredSpellingTest, theBoundVaultsWordsSeedTheCheckerAndNewOnesAreSaved) {
  write(file, R"({"version": 1, "words": ["Kestrow", "osprey"]})");
  vault::SpellingIgnoreStore store(file, nullptr);
  auto model = std::make_unique<SharedIgnoredSpelling>(words);
  EXPECT_FALSE(model->hasStore());

  model->adoptStore(&store);
  EXPECT_TRUE(model->hasStore());
  EXPECT_TRUE(checker.isIgnored(u"Kestrow"));
  EXPECT_TRUE(checker.isIgnored(u"osprey"));
  EXPECT_EQ(notified, 1);

  // Ignore Spelling in a menu lands in the vault's file.
  words.ignore(u"tealeaf");
  EXPECT_EQ(store.load().words.count(u"tealeaf"), 1u);

  // The file changed on disk: the words and the checker follow it.
  write(file, R"({"version": 1, "words": ["heron"]})");
  model->reloadFromStore();
  EXPECT_TRUE(checker.isIgnored(u"heron"));
  EXPECT_FALSE(checker.isIgnored(u"osprey"));

  // A released binding leaves the words without a store: nothing is written to its vault.
  model.reset();
  EXPECT_EQ(words.store(), nullptr);
  words.ignore(u"plover");
  EXPECT_EQ(store.load().words.count(u"plover"), 0u);
}

// Two bindings share the same words for a while. The old one, on its way out, may clear the store
// only if it is still its own; clearing it regardless would detach the second.
TEST_F(SharedIgnoredSpellingTest, aLaterBindingKeepsItsOwnStore) {
  vault::SpellingIgnoreStore first(file, nullptr);
  vault::SpellingIgnoreStore second(folder.path() / "other" / "spelling.json", nullptr);
  auto old = std::make_unique<SharedIgnoredSpelling>(words);
  old->adoptStore(&first);
  SharedIgnoredSpelling current(words);
  current.adoptStore(&second);
  old.reset();
  EXPECT_EQ(words.store(), &second);
}

}  // namespace
}  // namespace kestrow::window
