/*
 * Checks how the title row is derived from the note: its font sizes, its colour, and a chevron
 * that depends on metadata, the note path and the remembered expansion. Each case fills an
 * instance, a session and an environment bag, builds the row, toggles it and builds it again. The
 * bag holds the session, so the state written by the toggle is what the second row reads.
 */
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/ChromeRows.h"

namespace kestrow::rendered {
namespace {

// For a base of 15 the title is 1.87 times as large, 28.05, and the chevron 0.67 times, 10.05.
TEST(ChromeRows, sizesFollowTheBaseFontSize) {
  EXPECT_DOUBLE_EQ(titleFontSize(15), 28.05);
  EXPECT_DOUBLE_EQ(chevronFontSize(15), 10.05);
  EXPECT_DOUBLE_EQ(TitleRowModel::chevronOpacity(false), 0.15);
  EXPECT_DOUBLE_EQ(TitleRowModel::chevronOpacity(true), 0.3);
}

TEST(ChromeRows, theChevronExistsWithMetadataAndFollowsTheRememberedState) {
  // The two colours use different channels, so a title drawn in the wrong one cannot compare
  // equal.
  const kf::Rgba secondary{.red = 0.5};
  const kf::Rgba text{.green = 0.5};
  struct Case {
    const char* name;
    bool createdAt;
    bool metadata;
    bool path;
    bool expanded;
    bool placeholder;
    bool hasMetadata;
    bool isExpanded;
    bool canToggle;
  };
  // Expansion and metadata are independent: the first case is expanded with nothing to show. The
  // last has a remembered expansion under "n.md", but without a path on the instance it is not
  // found, so the row stays collapsed and cannot toggle.
  const std::vector<Case> cases = {
      {"nothing to show, even when expanded", false, false, true, true, false, false, true, true},
      {"only a creation date, expanded", true, false, true, true, false, true, true, true},
      {"own metadata, collapsed", false, true, true, false, true, true, false, true},
      {"no note path: points right, does nothing", true, true, false, true, false, true, false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = std::make_shared<NoteRenderInstance>();
    auto session = editor::NoteSessionState::create(std::nullopt);
    if (c.path) instance->vaultPath.set(u"n.md");
    if (c.metadata) instance->userMetadata.set({.pairs = {{u"status", u"done"}}});
    session->metadataExpandedStates.set({{"n.md", c.expanded}});
    EnvironmentBag bag;
    bag.noteSessionState = session;
    bag.theme.secondary = secondary;
    bag.theme.renderedText = text;
    bag.displayTitle = {c.placeholder ? u"Untitled" : u"Plan", c.placeholder};
    if (c.createdAt) bag.noteCreatedAt = kf::Date{};

    const auto row = makeTitleRow(bag, *instance);
    EXPECT_EQ(row.hasMetadata, c.hasMetadata);
    EXPECT_EQ(row.isMetadataExpanded, c.isExpanded);
    EXPECT_EQ(row.canToggleMetadata, c.canToggle);
    EXPECT_EQ(row.titleColor, themes::PlatformColor(c.placeholder ? secondary : text));
    EXPECT_DOUBLE_EQ(row.chevronRotation(), c.isExpanded ? std::numbers::pi / 2 : 0);
    EXPECT_EQ(row.chevronAccessibilityLabel(),
              c.isExpanded ? u"Collapse metadata" : u"Expand metadata");

    const bool wrote = toggleMetadataExpanded(bag, *instance);
    EXPECT_EQ(wrote, c.canToggle);
    // The row is built anew because the earlier one predates the toggle. With a path the state
    // flips, for example from collapsed to expanded in the third case; without one it stays false.
    EXPECT_EQ(makeTitleRow(bag, *instance).isMetadataExpanded, c.path && !c.expanded);
  }
}

}  // namespace
}  // namespace kestrow::rendered
