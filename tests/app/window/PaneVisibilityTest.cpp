/*
 * Tests the widths, the focus rule and the stored visibility of a split with a text pane and a
 * rendered pane. Widths and focus are free functions checked with tables of cases. The fixture
 * runs PaneVisibilityRule over a settings store, where the two visibility flags live, and counts
 * the store's change signals. The last test adds the controller, whose requests travel through the
 * installed driver to the rule and from there into the settings.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/window/PaneVisibility.h"
#include "platform/base/Defaults.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::window {
namespace {

// Two visible panes get half the offer each as content, but a frame is at least 200 wide: an offer
// of 300 gives contents of 150 in frames of 200. The divider takes 1 and goes with the rendered
// pane. With the text hidden the rendered pane gets 1000 - 1 = 999, while with the rendered pane
// hidden the text gets the full 1000.
TEST(SplitPaneWidths, halvesTheOfferKeepingEachFrameAtLeast200) {
  struct Case {
    std::string name;
    double offered;
    bool text;
    bool rendered;
    SplitPaneWidths expected;
    // The expected rowWidth(): both frames, plus 1 if the divider shows, so 200 + 1 + 200 = 401
    // for the narrow case.
    double row;
  };
  const Case cases[] = {
      {.name = "both at 1000",
       .offered = 1000,
       .text = true,
       .rendered = true,
       .expected = {.textContent = 500,
                    .textFrame = 500,
                    .showsDivider = true,
                    .renderedContent = 500,
                    .renderedFrame = 500},
       .row = 1001},
      {.name = "both below 400",
       .offered = 300,
       .text = true,
       .rendered = true,
       .expected = {.textContent = 150,
                    .textFrame = 200,
                    .showsDivider = true,
                    .renderedContent = 150,
                    .renderedFrame = 200},
       .row = 401},
      {.name = "text hidden",
       .offered = 1000,
       .text = false,
       .rendered = true,
       .expected = {.textContent = 0,
                    .textFrame = 0,
                    .showsDivider = true,
                    .renderedContent = 999,
                    .renderedFrame = 999},
       .row = 1000},
      {.name = "rendered hidden",
       .offered = 1000,
       .text = true,
       .rendered = false,
       .expected = {.textContent = 1000, .textFrame = 1000},
       .row = 1000},
      {.name = "both stored hidden",
       .offered = 1000,
       .text = false,
       .rendered = false,
       .expected = {},
       .row = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SplitPaneWidths widths = splitPaneWidths(c.offered, c.text, c.rendered);
    EXPECT_EQ(widths, c.expected);
    EXPECT_EQ(widths.rowWidth(), c.row);
  }
}

class PaneVisibilityTest : public ::testing::Test {
 protected:
  // Writes straight to the settings, past the rule, so that a test can set up a state the rule
  // refuses to produce, such as both panes hidden. A nullopt leaves its key untouched.
  void store(std::optional<bool> text, std::optional<bool> rendered) {
    if (text) settings.set("showTextPane", *text);
    if (rendered) settings.set("showRenderedPane", *rendered);
  }
  [[nodiscard]] std::pair<bool, bool> shown() const {
    return {rule.showTextPane(), rule.showRenderedPane()};
  }

  // The order of these fields matters: settings lie under folders, and rule and counter use
  // settings, so each is built after what it needs and destroyed before it.
  shell::testing::ShellFolders folders;
  kf::Defaults settings{"test", folders.root() / "config"};
  PaneVisibilityRule rule{settings};
  int writes = 0;
  // Lets a test show that a request which changes nothing also signals nothing.
  sigc::connection counter = settings.changed.connect([this](const std::string&) { ++writes; });
};

// Two changes send the focus to the text pane: its own return, wherever the focus was, and the
// hiding of a rendered pane that held the focus. The flag therefore decides the second case and
// has no say in the first.
TEST(TextPaneTakesFocus, whenTheTextPaneReturnsOrTheFocusedRenderedPaneHides) {
  struct Case {
    const char* name;
    // PaneShowing values list the text pane first, then the rendered one.
    PaneShowing before;
    PaneShowing after;
    bool focusInRenderedPane;
    bool takes;
  };
  const Case cases[] = {
      {"text pane shown again", {false, true}, {true, true}, true, true},
      {"text pane shown again, focus elsewhere", {false, true}, {true, true}, false, true},
      {"focused rendered pane hidden", {true, true}, {true, false}, true, true},
      {"unfocused rendered pane hidden", {true, true}, {true, false}, false, false},
      {"text pane hidden", {true, true}, {false, true}, false, false},
      {"rendered pane shown", {true, false}, {true, true}, false, false},
      {"nothing changed", {true, true}, {true, true}, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textPaneTakesFocus(c.before, c.after, c.focusInRenderedPane), c.takes) << c.name;
  }
}

TEST_F(PaneVisibilityTest, neverHidesTheLastShownPane) {
  rule.toggleTextPane();
  EXPECT_EQ(shown(), std::make_pair(false, true));
  // Hiding the only visible pane, by a toggle or by the driver, changes nothing.
  rule.toggleRenderedPane();
  rule.applyPaneVisibility(PaneSide::rendered, false);
  EXPECT_EQ(shown(), std::make_pair(false, true));
  rule.toggleTextPane();
  EXPECT_EQ(shown(), std::make_pair(true, true));
  rule.toggleRenderedPane();
  EXPECT_EQ(shown(), std::make_pair(true, false));
  // The argument means hidden, not visible, so true asks to hide the text pane; as the last one
  // shown, it stays.
  rule.setPaneHidden(PaneSide::text, true);
  EXPECT_EQ(shown(), std::make_pair(true, false));
}

// With both flags stored false there is no shown pane to protect, so a toggle shows its own pane
// and leaves the other hidden.
TEST_F(PaneVisibilityTest, eitherToggleShowsItsPaneWhenBothAreStoredHidden) {
  for (const PaneSide side : {PaneSide::text, PaneSide::rendered}) {
    // Stored anew for each side, since the first pass leaves one pane shown.
    store(false, false);
    if (side == PaneSide::text) {
      rule.toggleTextPane();
      EXPECT_EQ(shown(), std::make_pair(true, false));
    } else {
      rule.toggleRenderedPane();
      EXPECT_EQ(shown(), std::make_pair(false, true));
    }
  }
}

TEST_F(PaneVisibilityTest, theControllerReachesTheRuleOnlyOnceTheSplitInstalledIt) {
  PaneVisibilityController controller;
  // Before the split came on screen.
  controller.request(PaneSide::rendered, false);
  EXPECT_EQ(shown(), std::make_pair(true, true));
  EXPECT_EQ(writes, 0);

  // The binder is a temporary that is gone after this statement, yet later requests still reach
  // the driver, so install() has to leave the driver with the controller.
  PaneVisibilityBinder{
      .controller = &controller,
      .driver = [this](PaneSide side, bool visible) { rule.applyPaneVisibility(side, visible); }}
      .install();
  // Showing a visible pane writes nothing.
  controller.request(PaneSide::text, true);
  EXPECT_EQ(writes, 0);
  controller.request(PaneSide::rendered, false);
  EXPECT_EQ(shown(), std::make_pair(true, false));
  // Hiding the text pane while the rendered one is hidden leaves both.
  controller.request(PaneSide::text, false);
  EXPECT_EQ(shown(), std::make_pair(true, false));
  controller.request(PaneSide::rendered, true);
  EXPECT_EQ(shown(), std::make_pair(true, true));
  // Of the four requests since install(), two changed a flag: rendered off and rendered on again.
  // Showing the visible text pane and the refused hide add nothing.
  EXPECT_EQ(writes, 2);
  // No controller: nothing to install into.
  PaneVisibilityBinder{.controller = nullptr, .driver = {}}.install();
}

}  // namespace
}  // namespace kestrow::window
