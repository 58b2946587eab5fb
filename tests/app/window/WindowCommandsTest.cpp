/*
 * Pins which actions count as editor commands and how an opacity becomes a window background, by
 * calling the two free functions directly without a window.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "app/window/WindowCommands.h"

namespace kestrow::window {
namespace {

using shortcuts::AppAction;

TEST(WindowCommands, theEditorCommandsAreTheThirtyEightFromInsertLineBelowInDeclarationOrder) {
  const auto commands = editorCommandActions();
  // Fatal on a mismatch, because the indexed reads below would run past the end of a shorter list.
  ASSERT_EQ(commands.size(), 38u);
  EXPECT_EQ(commands.front(), AppAction::insertLineBelow);
  EXPECT_EQ(commands[1], AppAction::insertLineAbove);
  EXPECT_EQ(commands[20], AppAction::toggleComment);
  EXPECT_EQ(commands.back(), AppAction::scrollRenderedDown);
  // Declaration order, each once, and positions 40 to 77 of the whole list.
  const auto& all = shortcuts::allAppActions();
  // Index 0 is compared with position 40 and index 37 with position 77. An action added before or
  // inside that stretch shifts it, so the offset or the count here must change along with the
  // list.
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(std::string(shortcuts::rawValue(commands[i])));
    EXPECT_EQ(all[40 + i], commands[i]);
  }
  for (const AppAction excluded :
       {AppAction::findInText, AppAction::findNext, AppAction::findPrevious, AppAction::textCapture,
        AppAction::clipboardCapture, AppAction::jumpToPinnedNote1, AppAction::zoomIn}) {
    SCOPED_TRACE(std::string(shortcuts::rawValue(excluded)));
    EXPECT_EQ(std::count(commands.begin(), commands.end(), excluded), 0);
  }
}

// From 1 upwards the window is opaque and the theme colour stays as it is; below 1 the opacity
// becomes the colour's alpha. The case of 0.999 shows that values close to 1 are not rounded up.
TEST(WindowCommands, onlyFullOpacityKeepsTheWindowOpaqueWithThePlainThemeColour) {
  const kf::Rgba theme{.red = 0.2, .green = 0.4, .blue = 0.6, .alpha = 1.0};
  struct Case {
    double opacity;
    WindowBackground expected;
  };
  const Case cases[] = {
      {.opacity = 1.0, .expected = {.isOpaque = true, .colour = theme}},
      {.opacity = 1.5, .expected = {.isOpaque = true, .colour = theme}},
      {.opacity = 0.999, .expected = {.isOpaque = false, .colour = theme.withAlpha(0.999)}},
      {.opacity = 0.5, .expected = {.isOpaque = false, .colour = theme.withAlpha(0.5)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    EXPECT_EQ(windowBackground(c.opacity, theme), c.expected);
  }
  // A theme colour with its own alpha has it replaced, not multiplied.
  EXPECT_EQ(windowBackground(0.5, theme.withAlpha(0.8)).colour.alpha, 0.5);
}

}  // namespace
}  // namespace kestrow::window
