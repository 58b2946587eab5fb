/*
 * Modifiers stand for views that offer palette actions while they are on screen: appear()
 * registers with the registry, disappear() unregisters. They don't keep the registry alive, and
 * removal goes by action, not by which view registered it.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/palette/PaletteActionModifier.h"
#include "app/palette/PaletteActionRegistry.h"

namespace kestrow::palette {
namespace {

using shortcuts::AppAction;

TEST(PaletteActionModifier, offersItsActionWhileOnScreenAndTheLaterViewRemovesIt) {
  const auto registry = std::make_shared<PaletteActionRegistry>();
  int ran = 0;
  PaletteActionModifier first(registry, AppAction::findInText, {.handler = [&] { ran = 1; }});
  PaletteActionModifier second(registry, AppAction::findInText, {.handler = [&] { ran = 2; }});

  first.appear();
  second.appear();
  // Construction registers nothing; the two appear() calls make the 2.
  EXPECT_EQ(registry->generation().get(), 2);
  registry->entries().at(AppAction::findInText).handler();
  EXPECT_EQ(ran, 2);

  // Two views offering one action: gone as soon as the later one leaves the screen.
  second.disappear();
  EXPECT_TRUE(registry->entries().empty());
  // The entry is gone already, so this removal finds nothing and the count stays at 3.
  first.disappear();
  EXPECT_EQ(registry->generation().get(), 3);
}

TEST(PaletteBulkActionsModifier, registersInOrderAndRemovesWhatIsStillThere) {
  const auto registry = std::make_shared<PaletteActionRegistry>();
  std::vector<AppAction> made;
  PaletteBulkActionsModifier bulk(
      registry, {AppAction::findInText, AppAction::findNext, AppAction::findPrevious},
      [&](AppAction action) {
        // The factory is called once for each action, in the order of the list.
        made.push_back(action);
        return PaletteEntry{};
      });

  bulk.appear();
  EXPECT_EQ(registry->generation().get(), 3);
  EXPECT_EQ(made, (std::vector<AppAction>{AppAction::findInText, AppAction::findNext,
                                          AppAction::findPrevious}));

  registry->unregisterAction(AppAction::findNext);
  bulk.disappear();
  // 3 registrations, 1 removal by hand, then the 2 entries still there: 6.
  EXPECT_EQ(registry->generation().get(), 6);
  EXPECT_TRUE(registry->entries().empty());
}

TEST(PaletteActionModifier, aRegistryThatIsGoneTakesNothing) {
  auto registry = std::make_shared<PaletteActionRegistry>();
  PaletteActionModifier modifier(registry, AppAction::newNote, {});
  registry.reset();
  modifier.appear();
  modifier.disappear();
  // Nothing to compare: the test passes if both calls return with the registry destroyed.
  SUCCEED();
}

}  // namespace
}  // namespace kestrow::palette
