/*
 * Checks how a theme becomes CSS tokens and rules, and when they reach the page. themeTokens and
 * themeOverrides are tried first on a theme whose colours are told apart by grey level, so a
 * token's value shows which member it was taken from. The pusher tests then change the theme or
 * the stored window opacity. An opacity change is sent at once, but a theme change waits for a
 * later turn of the main loop, so those tests settle the loop before they look at the recorder.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sigc++/signal.h>

#include "app/editor/services/EditorThemePusher.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/PageCallRecorder.h"

namespace kestrow::editor {
namespace {

using themes::CodeToken;
using themes::Theme;

kf::Rgba grey(int level, double alpha = 1) {
  return {.red = level / 255.0, .green = level / 255.0, .blue = level / 255.0, .alpha = alpha};
}

// Expected values go through cssColorText themselves. Its output format is checked against literal
// text in the CssColorText test.
std::string css(int level, double alpha = 1) { return cssColorText(grey(level, alpha)); }

// Every member a distinct grey, so each token shows where its colour came from.
Theme distinctTheme() {
  Theme theme = Theme::fallback();
  theme.id = u"test-theme";
  // Levels follow the order of the list below, which expected values rely on: editorBackground is
  // 1 and findHighlight is 24. A member put in the middle shifts the ones after it.
  int level = 1;
  for (themes::PlatformColor* member : {&theme.editorBackground,
                                        &theme.editorText,
                                        &theme.editorCursor,
                                        &theme.paperPattern,
                                        &theme.task,
                                        &theme.highlight,
                                        &theme.quotation,
                                        &theme.bullet,
                                        &theme.code,
                                        &theme.media,
                                        &theme.math,
                                        &theme.timer,
                                        &theme.table,
                                        &theme.move,
                                        &theme.comment,
                                        &theme.find,
                                        &theme.metadata,
                                        &theme.escape,
                                        &theme.heading,
                                        &theme.delimiter,
                                        &theme.completionSuccess,
                                        &theme.completionFailure,
                                        &theme.completionAmbiguous,
                                        &theme.findHighlight,
                                        &theme.selectionBackground,
                                        &theme.scrollbarKnob}) {
    *member = grey(level++);
  }
  // These three have no colour of their own, so the tests can see what is used in their place.
  theme.gutterText.reset();
  theme.activeLineBackground.reset();
  theme.focusOutline.reset();
  // Levels 200 and 201 lie well above the 26 given out by the loop, so a code colour cannot be
  // mistaken for a member.
  theme.codeColors = {{CodeToken::keyword, grey(200)}, {CodeToken::built_in, grey(201)}};
  // No palette: every type takes its own member.
  theme.paletteOverride = std::map<kf::Text, themes::PlatformColor>{};
  return theme;
}

TEST(CssColorText, writesRoundedComponentsAndAShortAlpha) {
  struct Case {
    kf::Rgba color;
    std::string text;
  };
  // Components are rounded to whole numbers and alpha to three decimals without trailing zeros.
  // 0.5 * 255 is 127.5 and gives 128, 127.4 gives 127, and an alpha of 0.9996 becomes 1.
  const std::vector<Case> cases{
      {.color = {1, 0, 0, 1}, .text = "rgb(255 0 0 / 1)"},
      {.color = {0, 0, 1, 0.1234}, .text = "rgb(0 0 255 / 0.123)"},
      {.color = {0, 0, 0, 0.5}, .text = "rgb(0 0 0 / 0.5)"},
      {.color = {0, 0, 0, 0.25}, .text = "rgb(0 0 0 / 0.25)"},
      {.color = {0, 0, 0, 0}, .text = "rgb(0 0 0 / 0)"},
      {.color = {0, 0, 0, 0.0004}, .text = "rgb(0 0 0 / 0)"},
      {.color = {0, 0, 0, 0.9996}, .text = "rgb(0 0 0 / 1)"},
      {.color = {0.5, 127.4 / 255, 0.2, 0.1}, .text = "rgb(128 127 51 / 0.1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cssColorText(c.color), c.text);
  }
  themes::SystemColors systemColors;
  const themes::SystemColor named{.name = u"systemRed", .alpha = 0.5};
  const std::string text = cssColorText(named, systemColors);
  // Compares the last six characters, "/ 0.5)", and leaves out the components, which come from the
  // system colours.
  EXPECT_EQ(text.substr(text.size() - 6), "/ 0.5)") << "a named colour keeps its own alpha";
}

TEST(EditorThemeTokens, fallBackToTheMembersTheTableNames) {
  themes::SystemColors systemColors;
  const Theme theme = distinctTheme();
  const ThemeTokens tokens = EditorThemePusher::themeTokens(theme, 1, systemColors);
  const auto cssOf = [&](const themes::PlatformColor& c) { return cssColorText(c, systemColors); };
  struct Case {
    std::string key;
    std::string value;
  };
  // Several keys have no member of their own and borrow one: numbered takes bullet, write-to takes
  // move, and the unset gutter text takes metadata. An unset active line becomes fully
  // transparent. The current find highlight is the findHighlight grey, level 24, at alpha 0.6.
  const std::vector<Case> cases{
      {"--kw-theme-id", "test-theme"},
      {"--kw-numbered", cssOf(theme.bullet)},
      {"--kw-write-to", cssOf(theme.move)},
      {"--kw-footnote-definition", cssOf(theme.metadata)},
      {"--kw-callout", cssOf(theme.comment)},
      {"--kw-heading", cssOf(theme.heading)},
      {"--kw-gutter-text", cssOf(theme.metadata)},
      {"--kw-active-line-background", "rgb(0 0 0 / 0)"},
      {"--kw-find-highlight-current", css(24, 0.6)},
      {"--kw-code-keyword", css(200)},
      {"--kw-code-built-in", css(201)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Ends the test with the key in the trace, where at would throw on a missing one.
    ASSERT_TRUE(tokens.contains(c.key));
    EXPECT_EQ(tokens.at(c.key), c.value);
  }
  EXPECT_FALSE(tokens.contains("--kw-code-string"))
      << "no theme colour and no palette colour: no entry";
  // The 2 stands for the code colours set in distinctTheme. A token type without a colour adds
  // nothing, so the size depends on how many the theme sets.
  EXPECT_EQ(tokens.size(), 34u + 2u);

  Theme mapped = theme;
  // The mapping names a slot and the palette gives that slot its colour, so both are needed for
  // task to change. heading is not mapped and keeps its member.
  mapped.paletteOverride = std::map<kf::Text, themes::PlatformColor>{{u"accent.cool", grey(99)}};
  mapped.mapping[markup::ItemType::task] = u"accent.cool";
  const ThemeTokens remapped = EditorThemePusher::themeTokens(mapped, 1, systemColors);
  EXPECT_EQ(remapped.at("--kw-task"), css(99)) << "the slot's colour, not the task member";
  EXPECT_EQ(remapped.at("--kw-heading"), cssOf(theme.heading));
}

TEST(EditorThemeTokens, theWindowOpacityScalesOnlyTheEditorBackground) {
  themes::SystemColors systemColors;
  Theme theme = distinctTheme();
  theme.editorBackground = grey(10, 0.8);
  struct Case {
    double opacity;
    std::string background;
  };
  // The opacity is held between 0 and 1 and multiplies the colour's own alpha: 0.5 * 0.8 gives
  // 0.4, 1.7 counts as 1 and gives 0.8, and -0.2 counts as 0.
  for (const Case& c : std::vector<Case>{
           {0.5, css(10, 0.4)}, {1.7, css(10, 0.8)}, {-0.2, css(10, 0)}, {1, css(10, 0.8)}}) {
    SCOPED_TRACE(c.opacity);
    const ThemeTokens tokens = EditorThemePusher::themeTokens(theme, c.opacity, systemColors);
    EXPECT_EQ(tokens.at("--kw-editor-background"), c.background);
    const ThemeOverrides rules = EditorThemePusher::themeOverrides(theme, systemColors);
    EXPECT_EQ(rules.at("&.cm-editor .cm-tooltip").at("background-color"), css(10, 0.8))
        << "tooltips keep the theme's background";
  }
  kf::Defaults settings("", {});
  EXPECT_EQ(windowOpacityFromDefaults(settings), 1.0);
  // A number stored as text is not converted, so the opacity stays at 1.
  settings.set("windowOpacity", kf::PlistValue("0.5"));
  EXPECT_EQ(windowOpacityFromDefaults(settings), 1.0);
  settings.set("windowOpacity", kf::PlistValue(0.75));
  EXPECT_EQ(windowOpacityFromDefaults(settings), 0.75);
  // A value set by hand below the settings slider draws as its end, 0.5.
  settings.set("windowOpacity", kf::PlistValue(0.25));
  EXPECT_EQ(windowOpacityFromDefaults(settings), 0.5);
}

TEST(EditorThemeOverrides, coverTheEditorsOwnElements) {
  themes::SystemColors systemColors;
  Theme theme = distinctTheme();
  ThemeOverrides rules = EditorThemePusher::themeOverrides(theme, systemColors);
  EXPECT_EQ(rules.size(), 8u);
  EXPECT_EQ(rules.at(".cm-focused").at("outline"), "none");
  EXPECT_EQ(
      rules.at("&.cm-editor .cm-gutters"),
      (std::map<std::string, std::string>{{"background-color", "transparent"},
                                          {"color", cssColorText(theme.metadata, systemColors)},
                                          {"border", "none"}}));
  // With colours of their own, the outline and the gutters no longer use what stood in for them:
  // none and the metadata colour.
  theme.focusOutline = grey(77);
  theme.gutterText = grey(78);
  // The rules are values computed from the theme at the time of the call, so they have to be made
  // again after it changes.
  rules = EditorThemePusher::themeOverrides(theme, systemColors);
  EXPECT_EQ(rules.at(".cm-focused").at("outline"), "1px dotted " + css(77));
  EXPECT_EQ(rules.at("&.cm-editor .cm-gutters").at("color"), css(78));
  EXPECT_EQ(rules.at("&.cm-editor .cm-tooltip").at("border"),
            "1px solid " + cssColorText(theme.delimiter, systemColors));
}

class EditorThemePusherTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock mainThread;
  kf::Defaults settings{"", {}};
  themes::SystemColors systemColors;
  sigc::signal<void()> themeChanged;
  Theme theme = distinctTheme();
  std::shared_ptr<testing::PageCallRecorder> page = std::make_shared<testing::PageCallRecorder>();

  // The providers capture the fixture and read theme and settings when called, so a test can edit
  // them after the pusher is made. The pusher must not outlive the fixture.
  std::unique_ptr<EditorThemePusher> makePusher() {
    return std::make_unique<EditorThemePusher>(
        page, [this] { return theme; }, [this] { return windowOpacityFromDefaults(settings); },
        themeChanged, settings, systemColors);
  }
};

TEST_F(EditorThemePusherTest, pushesOnThemeChangesAndOpacityChangesOnly) {
  auto pusher = makePusher();
  themeChanged.emit();
  settings.set("windowOpacity", kf::PlistValue(0.9));
  // Runs whatever is waiting on the loop, so the empty list below also rules out a push put off
  // until later.
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(page->themes.empty()) << "nothing before start";

  pusher->start();
  pusher->start();
  // The opacity set before start is taken as the starting point. That is why setting 0.9 again
  // below counts as no change.
  EXPECT_EQ(pusher->lastOpacity(), 0.9);
  settings.set("editorFontSize", kf::PlistValue(20.0));
  settings.set("windowOpacity", kf::PlistValue(0.9));
  EXPECT_TRUE(page->themes.empty()) << "other settings and an equal opacity send nothing";

  settings.set("windowOpacity", kf::PlistValue(0.5));
  // Checked without settling the loop, since an opacity change is pushed during the call that
  // stores it.
  ASSERT_EQ(page->themes.size(), 1u);
  EXPECT_EQ(page->themes[0].tokens.at("--kw-editor-background"), css(1, 0.5));

  theme.isDark = true;
  theme.task = grey(250);
  // Emitted twice in one turn to show that the waiting push is shared. It reads the theme when it
  // runs, after both edits above.
  themeChanged.emit();
  themeChanged.emit();
  EXPECT_EQ(page->themes.size(), 1u) << "a theme change is pushed on a later turn";
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(page->themes.size(), 2u) << "changes before the push share it";
  EXPECT_TRUE(page->themes[1].isDark);
  EXPECT_EQ(page->themes[1].tokens.at("--kw-task"), css(250));
  // A push caused by the theme still carries the current opacity, 0.5, along with the new colours.
  EXPECT_EQ(page->themes[1].tokens.at("--kw-editor-background"), css(1, 0.5));

  themeChanged.emit();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(page->themes.size(), 3u) << "an unchanged theme is still pushed";
  // One push for the opacity and two for the theme. The tally agrees, so the payload was
  // serialized once per push.
  EXPECT_EQ(pusher->pushCount(), 3);
  EXPECT_EQ(pusher->serializeTally().count, 3);
}

TEST_F(EditorThemePusherTest, aReleasedPusherHearsNothing) {
  auto pusher = makePusher();
  pusher->start();
  // Leaves a push waiting on the loop when the pusher is destroyed. The settle below would run it,
  // so releasing the pusher must cancel that push as well as both subscriptions.
  themeChanged.emit();
  pusher.reset();
  kf::FakeMainLoopClock::settle();
  settings.set("windowOpacity", kf::PlistValue(0.3));
  themeChanged.emit();
  EXPECT_TRUE(page->themes.empty());
}

}  // namespace
}  // namespace kestrow::editor
