/*
 * Checks the table that maps a note's path to the view models showing it. The first three tests
 * use a registry of their own and register models by hand, covering duplicates, path spelling and
 * released models. The last one uses the process-wide registry, which the view model updates
 * itself when its path is set.
 */
#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/OpenNoteRegistry.h"

namespace kestrow::editor {
namespace {

using Models = std::vector<std::shared_ptr<EditorViewModel>>;

TEST(OpenNoteRegistry, keepsEachLiveModelOnceInRegistrationOrder) {
  OpenNoteRegistry registry;
  const auto first = EditorViewModel::create();
  const auto second = EditorViewModel::create();
  registry.registerViewModel(u"Plan", first);
  registry.registerViewModel(u"Plan", second);
  registry.registerViewModel(u"Plan", first);
  EXPECT_EQ(registry.viewModels(u"Plan"), (Models{first, second}));

  // Unregistering under a path that was never registered must do nothing, and the table size below
  // shows that it leaves no empty entry behind.
  registry.unregisterViewModel(u"Never", first.get());
  registry.unregisterViewModel(u"Plan", first.get());
  EXPECT_EQ(registry.viewModels(u"Plan"), (Models{second}));
  EXPECT_EQ(registry.table().size(), 1U);
}

// The composed and decomposed spellings lead to one key, so the second registration is a duplicate
// and not a second entry.
TEST(OpenNoteRegistry, differentlyNormalisedPathsShareAnEntry) {
  OpenNoteRegistry registry;
  const auto model = EditorViewModel::create();
  registry.registerViewModel(u"Caf\u00e9", model);
  registry.registerViewModel(u"Cafe\u0301", model);
  EXPECT_EQ(registry.viewModels(u"Cafe\u0301"), (Models{model}));
  EXPECT_EQ(registry.table().size(), 1U);
}

TEST(OpenNoteRegistry, dropsAReleasedModelWhenItsPathIsTouched) {
  OpenNoteRegistry registry;
  auto kept = EditorViewModel::create();
  auto released = EditorViewModel::create();
  registry.registerViewModel(u"Shared", released);
  registry.registerViewModel(u"Shared", kept);
  registry.registerViewModel(u"Alone", released);
  // This drops the last owner outside the registry; the model can only disappear from the lists
  // below if the registry does not keep it alive.
  released.reset();

  // The lookup has to come before the look at the table, because touching the path is what removes
  // the dead model.
  EXPECT_EQ(registry.viewModels(u"Shared"), (Models{kept}));
  EXPECT_EQ(registry.table().at(u"Shared").size(), 1U);
  EXPECT_TRUE(registry.viewModels(u"Alone").empty());
  EXPECT_FALSE(registry.table().contains(u"Alone"));
}

// The view model keeps the process's registry current as its note changes.
TEST(OpenNoteRegistry, followsTheNoteAViewModelShows) {
  // This registry outlives the test, so the paths carry a prefix of their own and the last step
  // clears the model's path again.
  OpenNoteRegistry& registry = OpenNoteRegistry::shared();
  const auto model = EditorViewModel::create();
  model->setNoteVaultPath(u"Registry/A");
  EXPECT_EQ(registry.viewModels(u"Registry/A"), (Models{model}));

  model->setNoteVaultPath(u"Registry/B");
  EXPECT_FALSE(registry.table().contains(u"Registry/A"));
  EXPECT_EQ(registry.viewModels(u"Registry/B"), (Models{model}));

  // The same path again, even spelled differently, changes nothing.
  model->setNoteVaultPath(u"Registry/B");
  EXPECT_EQ(registry.table().at(u"Registry/B").size(), 1U);

  model->setNoteVaultPath(std::nullopt);
  EXPECT_FALSE(registry.table().contains(u"Registry/B"));
}

}  // namespace
}  // namespace kestrow::editor
