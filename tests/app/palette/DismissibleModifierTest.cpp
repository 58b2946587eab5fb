/*
 * Each modifier ties one presentation flag to one entry on a shared dismiss stack. sync(true) puts
 * the entry on, sync(false) or the modifier's destruction takes it off, and dismissTopmost() runs
 * the close callback of the newest entry.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/palette/DismissibleModifier.h"
#include "app/shell/DismissStack.h"

namespace kestrow::palette {
namespace {

// Oldest entry first, the order in which they were pushed.
std::vector<std::string> labels(const shell::DismissStack& stack) {
  std::vector<std::string> result;
  for (const auto& entry : stack.entries()) result.push_back(entry.label);
  return result;
}

TEST(DismissibleModifier, followsThePresentationFlagAndEscapeClosesTheNewestFirst) {
  shell::DismissStack stack;
  bool palette = false;
  bool findBar = false;
  DismissibleModifier paletteEntry(&stack, "CommandPalette", [&] { palette = false; });
  DismissibleModifier findEntry(&stack, "Editor:findBar", [&] { findBar = false; });
  palette = true;
  paletteEntry.sync(palette);
  // Syncing an unchanged flag must not push a second entry.
  paletteEntry.sync(palette);
  findBar = true;
  findEntry.sync(findBar);
  EXPECT_EQ(labels(stack), (std::vector<std::string>{"CommandPalette", "Editor:findBar"}));

  EXPECT_TRUE(stack.dismissTopmost());
  EXPECT_FALSE(findBar);
  // The stack has closed this one already; the late sync(false) must leave the palette's entry
  // alone.
  findEntry.sync(findBar);
  EXPECT_TRUE(palette);
  EXPECT_TRUE(stack.dismissTopmost());
  EXPECT_FALSE(palette);
  paletteEntry.sync(palette);
  EXPECT_FALSE(paletteEntry.token());
  EXPECT_FALSE(stack.dismissTopmost());
}

TEST(DismissibleModifier, closingByAnotherRouteRemovesOnlyItsOwnEntry) {
  shell::DismissStack stack;
  // Both share a label, so only the token can tell whose entry is to be removed.
  DismissibleModifier first(&stack, "NoteSwitcher", [] {});
  DismissibleModifier second(&stack, "NoteSwitcher", [] {});
  {
    DismissibleModifier gone(&stack, "CommandPalette", [] {});
    // Pushed first, so its destructor has to take the entry out from under the two others.
    gone.sync(true);
    first.sync(true);
    second.sync(true);
  }
  // The palette's view went away while presented.
  EXPECT_EQ(labels(stack), (std::vector<std::string>{"NoteSwitcher", "NoteSwitcher"}));
  first.sync(false);
  ASSERT_EQ(stack.entries().size(), 1U);
  EXPECT_EQ(stack.entries().front().identifier, *second.token());
}

}  // namespace
}  // namespace kestrow::palette
