#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/window/MainWindowActions.h"
#include "app/window/WindowCommands.h"
#include "platform/base/Defaults.h"

namespace kestrow::window {
namespace {

using shortcuts::AppAction;

TEST(WindowCommands, theEditorCommandsAreTheThirtyEightFromInsertLineBelowInDeclarationOrder) {
  const auto commands = editorCommandActions();
  ASSERT_EQ(commands.size(), 38u);
  EXPECT_EQ(commands.front(), AppAction::insertLineBelow);
  EXPECT_EQ(commands[1], AppAction::insertLineAbove);
  EXPECT_EQ(commands[20], AppAction::toggleComment);
  EXPECT_EQ(commands.back(), AppAction::scrollRenderedDown);
  // Declaration order, each once, and positions 40 to 77 of the whole list.
  const auto& all = shortcuts::allAppActions();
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

TEST(WindowCommands, zoomStepsStayBetweenEightAndThirtyTwo) {
  struct Case {
    double from;
    double in;
    double out;
  };
  const Case cases[] = {
      {.from = 31.5, .in = 32, .out = 30.5}, {.from = 32, .in = 32, .out = 31},
      {.from = 8.5, .in = 9.5, .out = 8},    {.from = 9, .in = 10, .out = 8},
      {.from = 40, .in = 32, .out = 39},     {.from = 8, .in = 9, .out = 8},
      {.from = 2, .in = 3, .out = 8},        {.from = 15, .in = 16, .out = 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(zoomedInFontSize(c.from), c.in);
    EXPECT_EQ(zoomedOutFontSize(c.from), c.out);
  }
}

TEST(WindowCommands, zoomActionsChangeTheirOwnStoredFontSize) {
  kf::Defaults settings{"", "/nonexistent"};
  ZoomPaletteActions zoom(settings);
  // Nothing stored: the defaults 15 and 16 are the starting points.
  applyZoom(zoom, *zoomStepOf(AppAction::zoomIn));
  EXPECT_EQ(settings.storedDouble("renderedFontSize"), 16.0);
  EXPECT_FALSE(settings.storedDouble("editorFontSize"));
  applyZoom(zoom, *zoomStepOf(AppAction::zoomOutEditor));
  EXPECT_EQ(settings.storedDouble("editorFontSize"), 15.0);
  EXPECT_EQ(settings.storedDouble("renderedFontSize"), 16.0);

  settings.set("renderedFontSize", 40.0);
  applyZoom(zoom, *zoomStepOf(AppAction::zoomOut));
  EXPECT_EQ(settings.storedDouble("renderedFontSize"), 39.0);
  applyZoom(zoom, *zoomStepOf(AppAction::zoomIn));
  EXPECT_EQ(settings.storedDouble("renderedFontSize"), 32.0);
  settings.set("editorFontSize", 8.5);
  applyZoom(zoom, *zoomStepOf(AppAction::zoomOutEditor));
  EXPECT_EQ(settings.storedDouble("editorFontSize"), 8.0);
  applyZoom(zoom, *zoomStepOf(AppAction::zoomInEditor));
  EXPECT_EQ(settings.storedDouble("editorFontSize"), 9.0);

  EXPECT_FALSE(zoomStepOf(AppAction::newNote));
}

TEST(WindowCommands, actionNamesAreHyphenatedLowerCaseWords) {
  struct Case {
    AppAction action;
    const char* name;
  };
  const Case cases[] = {
      {.action = AppAction::toggleRenderedPane, .name = "toggle-rendered-pane"},
      {.action = AppAction::newNote, .name = "new-note"},
      {.action = AppAction::savePDF, .name = "save-pdf"},
      {.action = AppAction::zoomInEditor, .name = "zoom-in-editor"},
      {.action = AppAction::jumpToPinnedNote3, .name = "jump-to-pinned-note3"},
      {.action = AppAction::findInText, .name = "find-in-text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windowActionName(c.action), c.name);
  }
}

TEST(WindowCommands, theWindowActionsAreTheWindowsCommandsWithTheirKinds) {
  const auto specs = windowActionSpecs();
  std::set<std::string> names;
  for (const auto& spec : specs) {
    SCOPED_TRACE(spec.name);
    EXPECT_TRUE(names.insert(spec.name).second) << "duplicate name";
    if (spec.command) {
      EXPECT_FALSE(shortcuts::isGlobal(*spec.command));
      EXPECT_NE(*spec.command, AppAction::showMainWindow);
    }
  }
  const auto find = [&](std::string_view name) {
    return std::find_if(specs.begin(), specs.end(),
                        [&](const auto& spec) { return spec.name == name; });
  };
  struct Case {
    const char* name;
    WindowActionKind kind;
  };
  const Case cases[] = {
      {.name = "toggle-rendered-pane", .kind = WindowActionKind::toggle},
      {.name = "toggle-text-pane", .kind = WindowActionKind::toggle},
      {.name = "browse-notes", .kind = WindowActionKind::toggle},
      {.name = "show-settings", .kind = WindowActionKind::toggle},
      {.name = "new-note", .kind = WindowActionKind::plain},
      {.name = "zoom-in", .kind = WindowActionKind::plain},
      {.name = "toggle-bold", .kind = WindowActionKind::plain},
      {.name = "format-editor-command", .kind = WindowActionKind::stringParameter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto spec = find(c.name);
    ASSERT_NE(spec, specs.end());
    EXPECT_EQ(spec->kind, c.kind);
  }
  EXPECT_EQ(find("text-capture"), specs.end());
  EXPECT_EQ(find("show-main-window"), specs.end());
}

TEST(WindowCommands, everyMenuItemNamesAWindowOrApplicationAction) {
  std::set<std::string> actions{"app.quit", std::string(textCaptureActionName),
                                std::string(clipboardCaptureActionName)};
  for (const auto& spec : windowActionSpecs()) actions.insert("win." + spec.name);
  std::set<std::string> shown;
  for (const auto& menu : windowMenuBar()) {
    for (const auto& section : menu.sections) {
      for (const auto& item : section) {
        SCOPED_TRACE(item.detailedAction);
        EXPECT_TRUE(actions.contains(item.detailedAction));
        EXPECT_FALSE(item.label.empty());
        shown.insert(item.detailedAction);
      }
    }
  }
  for (const char* required :
       {"win.new-note", "win.find-in-text", "win.copy-source", "win.toggle-rendered-pane",
        "win.zoom-out-editor", "win.previous-note", "win.pin-note", "win.delete-note",
        "win.print-note", "win.save-pdf", "win.show-cheat-sheet", "app.quit", "app.text-capture"}) {
    EXPECT_TRUE(shown.contains(required)) << required;
  }
}

TEST(WindowCommands, TheUpdateCommandOpensTheFirstMenuOnlyWhenGiven) {
  const auto plain = windowMenuBar();
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.front().sections.front().front().detailedAction, "win.new-note");
  const auto withUpdates = windowMenuBar(MenuItemSpec{.label = "Check for Updates…",
                                                      .detailedAction = "app.check-for-updates",
                                                      .command = std::nullopt});
  ASSERT_EQ(withUpdates.front().sections.size(), plain.front().sections.size() + 1);
  ASSERT_EQ(withUpdates.front().sections.front().size(), 1u);
  EXPECT_EQ(withUpdates.front().sections.front().front().detailedAction, "app.check-for-updates");
  EXPECT_EQ(withUpdates.front().sections[1].front().detailedAction, "win.new-note");
}

class FakeLayout final : public shortcuts::KeyLayout {
 public:
  std::optional<std::string> translatedKeyName(uint16_t code) const override {
    return acceleratorKeyName(code);
  }
  std::optional<std::string> acceleratorKeyName(uint16_t code) const override {
    if (code == shortcuts::keycode::z) return "z";
    return std::nullopt;
  }
  std::optional<std::string> shortcutLabel(uint16_t, uint32_t) const override {
    return std::nullopt;
  }
};

TEST(WindowCommands, acceleratorsPutGtkModifierNamesBeforeTheKey) {
  namespace m = shortcuts::modifier;
  struct Case {
    shortcuts::KeyCombo combo;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {.combo = {.keyCode = shortcuts::keycode::z, .modifiers = m::command},
       .expected = "<Control>z"},
      {.combo = {.keyCode = shortcuts::keycode::z, .modifiers = m::command | m::shift},
       .expected = "<Shift><Control>z"},
      {.combo = {.keyCode = shortcuts::keycode::z, .modifiers = m::option | m::control},
       .expected = "<Alt><Super>z"},
      {.combo = {.keyCode = shortcuts::keycode::upArrow, .modifiers = m::command},
       .expected = "<Control>Up"},
      // No key at the position on this layout: no accelerator at all.
      {.combo = {.keyCode = shortcuts::keycode::c, .modifiers = m::command},
       .expected = std::nullopt},
  };
  const FakeLayout layout;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.value_or("none"));
    EXPECT_EQ(gtkAccelerator(c.combo, layout), c.expected);
  }
}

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
  EXPECT_EQ(cssColour(theme.withAlpha(0.5)), "rgba(51, 102, 153, 0.500)");
  EXPECT_EQ(cssColour({.red = 2, .green = -1, .blue = 1, .alpha = 0.9994}),
            "rgba(255, 0, 255, 0.999)");
}

}  // namespace
}  // namespace kestrow::window
