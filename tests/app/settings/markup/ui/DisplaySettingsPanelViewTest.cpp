/*
 * Shows the whole display settings panel in a window over a Defaults store of its own, works its
 * controls and checks the rows and the stored values. A click or a model call changes the panel's
 * model and the store, and the rows follow; the tests run the main loop with settle before they
 * read most results. Rows are looked up by key, and those that a change may remove are looked up
 * again. Two tests hold the panel as the settings shell does, to check that it can be torn down.
 */
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "app/settings/markup/StringArrayJson.h"
#include "app/settings/markup/ui/CalloutDraftRow.h"
#include "app/settings/markup/ui/CalloutSettingsRow.h"
#include "app/settings/markup/ui/ContentRowView.h"
#include "app/settings/markup/ui/DisplaySettingsPanelView.h"
#include "app/settings/markup/ui/EditorOnlyRow.h"
#include "app/settings/markup/ui/EscapeRow.h"
#include "app/settings/markup/ui/PrefixFieldView.h"
#include "app/settings/ui/SettingsPanel.h"
#include "app/settings/ui/SettingsPickerRow.h"
#include "app/settings/ui/SettingsResetButton.h"
#include "app/settings/ui/SettingsToggle.h"
#include "app/settings/ui/SettingsToggleIndicator.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::settings::ui {
namespace {

using rendered::test::pumpUntil;
using rendered::test::settle;

class DisplaySettingsPanelViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
  // The window lets go of the panel before the panel is destroyed, and the folder goes after both.
  // The first two steps do nothing in tests that never call show().
  void TearDown() override {
    window_.unset_child();
    view_.reset();
    std::filesystem::remove_all(folder_);
  }

  // Builds the panel and waits until it has its width, so that tests can compare laid-out sizes.
  // It returns a reference, so the wait is checked with EXPECT: an ASSERT needs a function that
  // returns void.
  DisplaySettingsPanelView& show() {
    view_ = std::make_unique<DisplaySettingsPanelView>(store_, nullptr, nullptr,
                                                       themes::Theme::fallback());
    view_->set_size_request(520, -1);
    window_.set_child(*view_);
    window_.present();
    EXPECT_TRUE(pumpUntil([&] { return view_->get_width() >= 520; }, 20));
    settle();
    return *view_;
  }

  static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
  // The keys of the rows a box shows, top to bottom.
  static std::vector<std::string> inOrder(Gtk::Box& box, DisplaySettingsPanelView& view) {
    std::vector<std::string> names;
    // Walks the widgets and not the model's order, so the result is what the user sees. A child
    // that holds no row, such as a heading, adds no name.
    for (Gtk::Widget* child = box.get_first_child(); child; child = child->get_next_sibling()) {
      for (const ContentEntry& entry : view.model().orderedEntries()) {
        ContentRowView* row = view.row(entry.id());
        // A widget is not its own ancestor, so a row is found when it sits somewhere inside the
        // box's child, not when it is that child itself.
        if (row != nullptr && row->is_ancestor(*child)) {
          names.push_back(kf::toUtf8(entry.id()));
        }
      }
    }
    return names;
  }

  // Declared before the store, which is built from it; the test's name keeps the folders apart.
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() /
      ("kestrow-display-view-" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  kf::Defaults store_{"test", folder_};
  Gtk::Window window_;
  std::unique_ptr<DisplaySettingsPanelView> view_;
};

TEST_F(DisplaySettingsPanelViewTest, theRowsShowTheTiersAndFollowTheirButtons) {
  DisplaySettingsPanelView& view = show();
  using Names = std::vector<std::string>;
  EXPECT_EQ(inOrder(view.tierBox(ContentTier::uplift), view),
            (Names{"task", "highlight", "quotation"}));
  EXPECT_EQ(inOrder(view.tierBox(ContentTier::downcast), view), (Names{"footnote-definition"}));
  EXPECT_EQ(inOrder(view.ordinaryBox(), view).back(), "plainText");
  ASSERT_NE(view.row(u"task"), nullptr);
  EXPECT_TRUE(view.row(u"task")->flags().isDraggable);
  EXPECT_FALSE(view.row(u"code")->flags().isDraggable);
  // The plain text row has no enable marker.
  EXPECT_EQ(view.row(u"plainText")->indicator(), nullptr);

  // A promoted row joins the end of its tier, after the three that are there by default.
  click(view.row(u"code")->upliftButton());
  settle();
  EXPECT_EQ(inOrder(view.tierBox(ContentTier::uplift), view),
            (Names{"task", "highlight", "quotation", "code"}));
  EXPECT_TRUE(view.row(u"code")->flags().isUplifted);

  // Alt+Down on the first promoted row; Alt+Up on the new first row does nothing.
  EXPECT_TRUE(view.moveRow(u"task", 1));
  settle();
  EXPECT_EQ(inOrder(view.tierBox(ContentTier::uplift), view),
            (Names{"highlight", "task", "quotation", "code"}));
  // The result tells whether the row moved. The first row has no place above it, and a refused
  // move must leave the order alone.
  EXPECT_FALSE(view.moveRow(u"highlight", -1));
  EXPECT_FALSE(view.moveRow(u"bullet", 1));  // ordinary rows do not move

  click(*view.row(u"bullet")->indicator());
  settle();
  EXPECT_TRUE(view.row(u"bullet")->flags().isDisabled);
  // Switching a row off adds its key to a stored JSON list, which is decoded here so that the
  // layout of the text does not matter.
  EXPECT_EQ(decodeStringArray(store_.stringForKey("disabledPrefixes").value_or("")),
            std::vector<kf::Text>{u"bullet"});

  // One click undoes both kinds of change made above: the order of the promoted rows and the
  // disabled bullet.
  click(view.resetButton());
  settle();
  EXPECT_EQ(inOrder(view.tierBox(ContentTier::uplift), view),
            (Names{"task", "highlight", "quotation"}));
  EXPECT_FALSE(view.row(u"bullet")->flags().isDisabled);
}

TEST_F(DisplaySettingsPanelViewTest, theEditorOnlyRowsSwitchTheirPrefixesOffAndOn) {
  DisplaySettingsPanelView& view = show();
  using markup::ItemType;
  std::vector<std::string> names;
  for (const ItemType type : DisplaySettingsPanel::editorOnlyTypes()) {
    ASSERT_NE(view.editorOnlyRow(type), nullptr);
    names.push_back(view.editorOnlyRow(type)->nameLabel().get_text());
    EXPECT_FALSE(view.editorOnlyRow(type)->isOff());
  }
  EXPECT_EQ(names.size(), 9U);
  EXPECT_EQ(names.front(), "Heading");
  // The bullet has a content row, so asking for it among the editor-only rows gives null.
  EXPECT_EQ(view.editorOnlyRow(ItemType::bullet), nullptr);
  EXPECT_EQ(view.escapeRow().prefixField().get_text(), "\\");

  const auto stored = [&] {
    // A key that was not written yet reads as an empty list.
    return decodeStringArray(store_.stringForKey("disabledPrefixes").value_or("[]"));
  };
  // The reference is used across several clicks, so this relies on the row being updated in place
  // and not built anew.
  EditorOnlyRow& find = *view.editorOnlyRow(ItemType::find);
  click(find.indicator());
  settle();
  EXPECT_EQ(stored(), std::vector<kf::Text>{u"find"});
  EXPECT_TRUE(find.isOff());
  EXPECT_EQ(find.indicator().help(), "Enable Find");
  click(find.indicator());
  settle();
  // Switching the last prefix on again stores an empty list; the key itself stays.
  EXPECT_EQ(store_.stringForKey("disabledPrefixes"), "[]");
  EXPECT_FALSE(find.isOff());

  // The content rows and the editor-only rows show one stored list.
  click(*view.row(u"table")->indicator());
  settle();
  EXPECT_EQ(stored(), std::vector<kf::Text>{u"table"});
  // A key of a content row in the shared list must not switch off any of the editor-only rows.
  for (const ItemType type : DisplaySettingsPanel::editorOnlyTypes()) {
    EXPECT_FALSE(view.editorOnlyRow(type)->isOff());
  }
}

TEST_F(DisplaySettingsPanelViewTest, theCalloutsListRemovesRestoresAndDraftsCallouts) {
  DisplaySettingsPanelView& view = show();
  ASSERT_NE(view.calloutRow(u"highlight"), nullptr);
  EXPECT_EQ(view.calloutRow(u"highlight")->nameLabel().get_text(), "Important");
  EXPECT_EQ(view.calloutRow(u"quotation")->nameLabel().get_text(), "Quote");
  // The button is of use only when a built-in callout is gone, so it is hidden while both are
  // present.
  EXPECT_FALSE(view.restoreBuiltInsButton().get_visible());

  // One click on the remove button removes the callout.
  click(view.calloutRow(u"highlight")->removeButton());
  settle();
  EXPECT_EQ(view.calloutRow(u"highlight"), nullptr);
  EXPECT_TRUE(view.restoreBuiltInsButton().get_visible());
  click(view.restoreBuiltInsButton());
  settle();
  // The old row went with the removed callout, so the restored one has to be looked up again.
  ASSERT_NE(view.calloutRow(u"highlight"), nullptr);
  EXPECT_FALSE(view.restoreBuiltInsButton().get_visible());
  // Kept in a local because the reference to the definitions below points into it.
  const markup::CalloutStore restored = view.model().calloutStore();
  const auto& definitions = restored.definitions();
  ASSERT_EQ(definitions.size(), 2U);
  // A restored callout goes to the end of the list, not back to its former place.
  EXPECT_EQ(definitions.back().id, u"highlight");

  click(view.newCalloutButton());
  settle();
  ASSERT_NE(view.draftRow(), nullptr);
  // While a draft is open no second one can be started; cancelling below frees the button again.
  EXPECT_FALSE(view.newCalloutButton().get_sensitive());
  EXPECT_FALSE(view.draftRow()->addButton().get_sensitive());
  click(view.draftRow()->cancelButton());
  settle();
  EXPECT_EQ(view.draftRow(), nullptr);
  EXPECT_TRUE(view.newCalloutButton().get_sensitive());
  // The count is unchanged, so the cancelled draft left nothing in the store.
  EXPECT_EQ(view.model().calloutStore().definitions().size(), 2U);
}

TEST_F(DisplaySettingsPanelViewTest, draggingAPromotedRowByItsHandleMovesIt) {
  DisplaySettingsPanelView& view = show();
  auto& controller = view.model().controller(ContentTier::uplift);
  // What the handle's gesture does: frames reported, a drag begun, moved two rows down, ended.
  Gtk::Box& tier = view.tierBox(ContentTier::uplift);
  commands::ReorderController<kf::Text>::Rows rows;
  int64_t index = 0;
  for (const char16_t* key : {u"task", u"highlight", u"quotation"}) {
    // Three rows of height 33 start at 0, 33 and 66.
    rows[key] = {.index = index,
                 .frame = {.minY = 33.0 * static_cast<double>(index), .height = 33}};
    ++index;
  }
  // The frames have to be known before the drag begins, since they are what a pointer position is
  // measured against.
  controller.liveRows.set(rows);
  controller.beginDrag(u"task", 0, 16);
  // The drag starts at 16, near the middle of the first row, and ends at 86, inside the third
  // row's 66 to 99. So "task" moves past both other rows and becomes the last.
  controller.updateDrag(16 + 70);
  controller.endDrag();
  settle();
  EXPECT_EQ(inOrder(tier, view), (std::vector<std::string>{"highlight", "quotation", "task"}));
  // Ending the drag also stores the order, so it lasts beyond this panel.
  EXPECT_EQ(decodeStringArray(store_.stringForKey("defaultCategoryOrder").value_or("")).front(),
            u"highlight");
}

TEST_F(DisplaySettingsPanelViewTest, aManagedPanelGoesWithTheColumnThatHoldsIt) {
  // As the settings shell holds it: a managed panel in a managed column, both dropped when
  // the tab changes.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  column->append(*Gtk::make_managed<DisplaySettingsPanelView>(store_, nullptr, nullptr,
                                                              themes::Theme::fallback()));
  window_.set_child(*column);
  window_.present();
  settle();
  window_.unset_child();
  settle();
  // Reaching this point is the result: the teardown and the main loop work after it ran through.
  SUCCEED();
}

TEST_F(DisplaySettingsPanelViewTest, theTablesAutocompleteAndLocalizationRowsEditTheirSettings) {
  DisplaySettingsPanelView& view = show();
  SettingsPickerRow& tables = view.tableFormatRow();
  EXPECT_EQ(tables.shownTitle(), "Kestrow (pipes)");
  EXPECT_EQ(tables.dropDown().get_model()->get_n_items(), 5U);
  ASSERT_TRUE(tables.choose("CSV"));
  settle();
  // The picker shows a title, while the store gets the format's own key: "CSV" becomes "csv".
  EXPECT_EQ(store_.stringForKey("defaultTableFormat"), "csv");

  // Used by position: 0 is the decimal separator, 1 the math input convention and 3 the quote
  // style.
  const auto& locale = view.localizationRows();
  ASSERT_EQ(locale.size(), 6U);
  EXPECT_EQ(locale[0]->shownTitle(), "Automatic");
  EXPECT_EQ(locale[1]->shownTitle(), ". (max(1.5, 2))");
  // The six drop-downs line up in one column.
  EXPECT_EQ(locale[0]->dropDown().get_width(), locale[4]->dropDown().get_width());
  ASSERT_TRUE(locale[1]->choose(", (max(1,5; 2))"));
  settle();
  EXPECT_EQ(view.model().mathInputConventionRaw(), "commaDecimal");
  // Without a vault the separator stays automatic.
  EXPECT_EQ(locale[0]->shownTitle(), "Automatic");
  ASSERT_TRUE(locale[3]->choose("French « »"));
  settle();
  EXPECT_EQ(store_.stringForKey("localeQuoteStyle"), "french");

  SettingsToggle* media = view.autocompleteToggle("autocompleteMedia");
  ASSERT_NE(media, nullptr);
  // Nothing is stored for this key yet, so the toggle shows its default, which is on.
  EXPECT_TRUE(media->isOn());
  media->clicked();
  EXPECT_EQ(store_.storedBool("autocompleteMedia"), false);
  SettingsToggle* aggregator = view.autocompleteToggle("autocompleteMathAggregator");
  ASSERT_NE(aggregator, nullptr);
  EXPECT_EQ(aggregator->subtitle(),
            "Suggest aggregator functions (sum, avg, …) for == block openers");
  // A copy, so the two changes have no effect on the panel until the mapping is handed back
  // through setPrefixMapping.
  markup::PrefixMapping mapping = view.model().prefixMapping();
  ASSERT_TRUE(mapping.setPrefixForType(u";", markup::ItemType::math));
  ASSERT_TRUE(mapping.setPrefixForType(u"<", markup::ItemType::completion));
  view.model().setPrefixMapping(mapping);
  settle();
  // The block opener in the text is the math prefix doubled: "=" gave "==" above, and ";" now
  // gives ";;".
  EXPECT_EQ(aggregator->subtitle(),
            "Suggest aggregator functions (sum, avg, …) for ;; block openers");
  // This subtitle quotes the completion prefix, so it has to be worded anew as well when the
  // mapping changes.
  EXPECT_NE(view.syntaxToggle(SyntaxFeature::completedTasksDisappear).subtitle().find("`<`"),
            std::string::npos);

  // Reset has a limited reach: the toggle and the quote style return to their defaults, while two
  // other choices on the same panel stay.
  click(view.resetButton());
  settle();
  EXPECT_TRUE(media->isOn());
  EXPECT_EQ(locale[3]->shownTitle(), "Automatic");
  // The table format and the vault's convention are left as chosen.
  EXPECT_EQ(tables.shownTitle(), "CSV");
  EXPECT_EQ(locale[1]->shownTitle(), ", (max(1,5; 2))");
}

TEST_F(DisplaySettingsPanelViewTest, switchingTabsTearsThePanelsDownQuietly) {
  // As the settings shell shows them: made afresh for the tab, in a scrolled column that goes
  // when another tab is chosen or the settings close. A critical warning ends the test.
  FontCatalog fonts{[] { return std::set<std::string>{"Literata"}; }};
  auto shell = std::make_unique<SettingsPanel>(
      SettingsPanel::Inputs{.store = &store_,
                            .fonts = &fonts,
                            .initialTab = SettingsTab::appearance,
                            .makeMarkupPanel = [this]() -> Gtk::Widget* {
                              return Gtk::make_managed<DisplaySettingsPanelView>(
                                  store_, nullptr, nullptr, themes::Theme::fallback());
                            }});
  window_.set_child(*shell);
  window_.present();
  settle();
  ASSERT_EQ(shell->selectedTab(), SettingsTab::appearance);
  // The markup panel is shown twice: the first goes when the tab changes, the second when the
  // shell itself is closed, so both ways of tearing it down are taken.
  for (const SettingsTab tab :
       {SettingsTab::markup, SettingsTab::appearance, SettingsTab::markup}) {
    shell->select(tab);
    settle();
    ASSERT_EQ(shell->selectedTab(), tab);
  }
  window_.unset_child();
  shell.reset();
  // Runs the main loop once more after the shell is gone, so that work still queued by the
  // destroyed widgets would show itself here.
  settle();
  SUCCEED();
}

}  // namespace
}  // namespace kestrow::settings::ui
