/*
 * Checks the values the browser's controls are drawn from: toolbar buttons, smart folder chips and
 * their menu, aggregation labels and row styles, the target of an arrow key in the search field,
 * and the identity of aggregation sheets. The functions are called directly with small inputs, so
 * no fixture or main loop is needed. Order is part of what is checked, since buttons and menu
 * items are compared by index.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/notelist/browser/AggregationRows.h"
#include "app/notelist/browser/BrowserSearchControls.h"

namespace kestrow::notelist::browser {
namespace {

TEST(BrowserToolbar, sixButtonsAndTheRenderedPaneState) {
  std::vector<std::string> texts;
  std::vector<std::string> symbols;
  std::vector<int> groups;
  // The fields are gathered into three lists so that each comparison covers the number and order
  // of the buttons as well as their values.
  for (const BrowserToolbarButton& button : browserToolbarButtons(true)) {
    texts.push_back(button.text);
    symbols.push_back(button.symbol);
    groups.push_back(button.group);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Settings", "Close Browser", "Find", "New Note",
                                             "Open File", "Hide Rendered Pane"}));
  EXPECT_EQ(symbols, (std::vector<std::string>{"gearshape", "list.bullet", "magnifyingglass",
                                               "pencil.line", "folder", "sidebar.right"}));
  // Neighbouring buttons with the same number belong together: two, then three, then the pane
  // button alone.
  EXPECT_EQ(groups, (std::vector<int>{0, 0, 1, 1, 1, 2}));
  for (const bool shown : {true, false}) {
    const std::vector<BrowserToolbarButton> buttons = browserToolbarButtons(shown);
    EXPECT_TRUE(buttons[1].isActive) << "Close Browser is always active";
    EXPECT_EQ(buttons[5].isActive, shown);
    EXPECT_EQ(buttons[5].text, shown ? "Hide Rendered Pane" : "Show Rendered Pane");
    // The other four buttons are not active in either state of the pane, so the pane's state
    // affects the last button alone.
    for (const size_t index : {0U, 2U, 3U, 4U}) EXPECT_FALSE(buttons[index].isActive);
  }
}

TEST(SmartFolderChips, iconsActiveChipAndMenu) {
  const kf::Uuid work = kf::Uuid::random();
  const kf::Uuid home = kf::Uuid::random();
  const std::vector<vault::SmartFolder> folders{
      {.id = work, .name = u"Work", .queryString = u"#work"},
      {.id = home, .name = u"Home", .queryString = u"#home", .icon = kf::Text(u"house")},
  };
  const std::vector<SmartFolderChip> chips = smartFolderChips(folders, home);
  ASSERT_EQ(chips.size(), 2U);
  // Work has no icon of its own, so its chip falls back to the magnifying glass, while Home keeps
  // "house". Only the folder whose id was passed as active is marked.
  EXPECT_EQ(chips[0], (SmartFolderChip{.id = work, .name = u"Work", .icon = u"magnifyingglass"}));
  EXPECT_EQ(chips[1], (SmartFolderChip{
                          .id = home, .name = u"Home", .icon = u"house", .isActive = true}));
  // The same folder without an active id: the mark comes from the argument and not from the
  // folder.
  EXPECT_FALSE(smartFolderChips(folders, std::nullopt)[1].isActive);

  const std::vector<SmartFolderMenuItem> menu = smartFolderMenuItems();
  ASSERT_EQ(menu.size(), 4U);
  EXPECT_EQ(menu[0].title, "Show all tasks\u2026");
  EXPECT_EQ(menu[0].aggregate, markup::ItemType::task);
  EXPECT_EQ(menu[1].title, "Show all highlights\u2026");
  EXPECT_EQ(menu[1].aggregate, markup::ItemType::highlight);
  EXPECT_EQ(menu[2].kind, SmartFolderMenuItem::Kind::divider);
  EXPECT_EQ(menu[3].title, "Delete Smart Folder");
  EXPECT_TRUE(menu[3].isDestructive);
  // The delete item carries no item type, unlike the two items that open an aggregation.
  EXPECT_EQ(menu[3].aggregate, std::nullopt);
}

TEST(AggregationRows, typeOptionsAndSymbols) {
  std::vector<std::string> labels;
  for (const AggregationTypeOption& option : aggregationTypeOptions()) labels.push_back(option.label);
  // Four types are offered as options, while the table below has a style for six, headings and
  // numbered items included.
  EXPECT_EQ(labels, (std::vector<std::string>{"Tasks", "Highlights", "Quotations", "Bullets"}));
  struct Case {
    markup::ItemType type;
    const char* symbol;
    themes::PlatformColor themes::Theme::* color;
  };
  // The colour is a pointer to a member of Theme, so the test checks which field of the theme is
  // chosen without building a theme or comparing real colours.
  for (const Case& c : {
           Case{markup::ItemType::heading, "number", &themes::Theme::secondary},
           Case{markup::ItemType::task, "square", &themes::Theme::task},
           Case{markup::ItemType::highlight, "exclamationmark.circle", &themes::Theme::highlight},
           Case{markup::ItemType::quotation, "quote.bubble", &themes::Theme::quotation},
           Case{markup::ItemType::bullet, "circle.fill", &themes::Theme::secondary},
           Case{markup::ItemType::numbered, "doc.text", &themes::Theme::secondary},
       }) {
    const AggregationRowStyle style = aggregationRowStyle(c.type);
    EXPECT_EQ(style.symbol, c.symbol);
    EXPECT_EQ(style.color, c.color) << c.symbol;
  }
}

TEST(SearchFieldArrows, withoutAHighlightTheyGoToAnEnd) {
  const std::vector<kf::Text> shown{u"a", u"b", u"c"};
  // The last argument is true for down. Without a highlight, down enters at the first row and up
  // at the last.
  EXPECT_EQ(searchFieldArrowTarget(shown, std::nullopt, true), u"a");
  EXPECT_EQ(searchFieldArrowTarget(shown, std::nullopt, false), u"c");
  // An empty result means that there is no row to move to. It stands both for being at the end of
  // the list and for an empty list.
  EXPECT_EQ(searchFieldArrowTarget(shown, kf::Text(u"c"), true), std::nullopt) << "stays";
  EXPECT_EQ(searchFieldArrowTarget({}, std::nullopt, true), std::nullopt);
}

TEST(AggregationSheetItems, sameModelNewIdentity) {
  const AggregationSheetItem first = AggregationSheetItem::make(nullptr);
  const AggregationSheetItem second = AggregationSheetItem::make(first.vm);
  // Both items hold the same model, here a null one, and still differ: the identity comes from
  // make() and not from the model. An item does equal itself.
  EXPECT_NE(first, second);
  EXPECT_EQ(first, first);
}

}  // namespace
}  // namespace kestrow::notelist::browser
