/*
 * Puts real callout rows, an inline editor and a draft row in a window, works their buttons and
 * entries, and checks both the widgets and what gets stored. The widgets reach their data through
 * get and set bindings onto the fixture's store and mapping, whose counters tell a change on
 * screen from a write. Requests to expand, delete, add or cancel go out through callbacks, which
 * the tests count and answer themselves. The last test compares the symbol names used in the
 * application sources with the symbol table and the icon theme.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/settings/SettingsTab.h"
#include "app/settings/markup/ui/CalloutDraftRow.h"
#include "app/settings/markup/ui/CalloutInlineEditor.h"
#include "app/settings/markup/ui/CalloutSettingsRow.h"
#include "platform/base/Regex.h"
#include "platform/base/Text.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::settings::ui {
namespace {

using markup::CalloutDefinition;
using markup::CalloutStore;
using markup::PrefixMapping;
using rendered::test::pumpUntil;
using rendered::test::settle;

CalloutDefinition idea() {
  return {.id = u"idea",
          .name = u"Idea",
          .icon = u"lightbulb.fill",
          .paletteColorId = u"purple",
          .fontWeight = u"regular",
          .isItalic = false,
          .isBuiltIn = false};
}

bool hasPalette(Gtk::Widget& widget, const char* id) {
  return widget.has_css_class(std::string("kestrow-palette-") + id);
}

class CalloutRowViewsTest : public ::testing::Test {
 protected:
  // Runs before the first fixture object exists. That matters because the fixture holds a
  // Gtk::Window and a Gtk::Box as plain members, which need an initialized toolkit when they are
  // constructed.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // get hands out a copy and set replaces the whole store, so a row has to read, change and write
  // back. Rows are not told of a store write here: a row whose label follows an edited name has
  // updated itself.
  CalloutStoreBinding storeBinding() {
    return {.get = [this] { return store_; },
            .set =
                [this](CalloutStore store) {
                  store_ = std::move(store);
                  ++storeWrites_;
                }};
  }
  PrefixMappingBinding mappingBinding() {
    return {.get = [this] { return mapping_; },
            .set =
                [this](PrefixMapping mapping) {
                  mapping_ = std::move(mapping);
                  ++mappingWrites_;
                  // A mapping write is passed on to each row made by row(), so a prefix accepted
                  // in an editor can reach the label on the row's line. The draft row is not in
                  // this list.
                  for (auto* row : rows_) row->mappingChanged();
                }};
  }

  // Builds a row and adds it to the column. The row lives on the heap and owned_ keeps it alive,
  // so the returned reference stays valid when further rows make the vectors grow.
  CalloutSettingsRow& row(const CalloutDefinition& callout, CalloutRowActions actions = {},
                          bool expanded = false) {
    auto made =
        std::make_unique<CalloutSettingsRow>(callout, expanded, storeBinding(), mappingBinding(),
                                             std::move(actions), themes::Theme::fallback());
    CalloutSettingsRow& added = *made;
    rows_.push_back(&added);
    column_.append(added);
    owned_.push_back(std::move(made));
    return added;
  }

  // Waits until the column has its width, because clickLineAt needs laid-out widgets: before that,
  // sizes and positions would be of no use. The assertion leaves this helper, not the calling
  // test.
  void show() {
    column_.set_size_request(480, -1);
    window_.set_child(column_);
    window_.present();
    ASSERT_TRUE(pumpUntil([&] { return column_.get_width() >= 480; }, 20));
    settle();
  }

  // Emits the signal directly, with no pointer event, so a button's own action is tested apart
  // from the click handling of the line it sits on.
  static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

  // A click on the line at the centre of `target`, in the line's coordinates.
  static void clickLineAt(CalloutSettingsRow& row, Gtk::Widget& target) {
    graphene_point_t centre;
    centre.x = static_cast<float>(target.get_width()) / 2;
    centre.y = static_cast<float>(target.get_height()) / 2;
    graphene_point_t inLine;
    // Translates the centre from the target's coordinates to the line's. A target 20 wide and 10
    // high that starts at (100, 5) in the line has its centre at (10, 5) and is clicked at (110,
    // 10).
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(target.gobj()), GTK_WIDGET(row.line().gobj()),
                                         &centre, &inLine));
    row.clickLine(inLine.x, inLine.y);
  }

  CalloutStore store_ = CalloutStore::defaultStore();
  PrefixMapping mapping_ = PrefixMapping::defaultMapping();
  int storeWrites_ = 0;
  int mappingWrites_ = 0;
  std::vector<CalloutSettingsRow*> rows_;
  std::vector<std::unique_ptr<Gtk::Widget>> owned_;
  Gtk::Window window_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL};
};

TEST_F(CalloutRowViewsTest, theCollapsedLinesShowPrefixNameAndTakeClicksOutsideRemove) {
  store_.add(idea());
  int toggles = 0;
  CalloutSettingsRow& quotation =
      row(CalloutDefinition::quotation(), {.onToggleExpand = [&] { ++toggles; }, .onDelete = {}});
  CalloutSettingsRow& custom = row(idea());
  show();
  EXPECT_EQ(quotation.prefixLabel().get_text(), "\"");
  EXPECT_EQ(quotation.nameLabel().get_text(), "Quote");
  EXPECT_EQ(std::string(quotation.chevron().get_icon_name()),
            rendered::ui::symbolIconName("chevron.down"));
  EXPECT_EQ(quotation.removeButton().get_tooltip_text(), "Remove Quote");
  EXPECT_TRUE(hasPalette(quotation.icon(), "teal"));
  EXPECT_EQ(custom.prefixLabel().get_text(), "?");
  EXPECT_EQ(custom.nameLabel().get_text(), "Idea");
  EXPECT_FALSE(quotation.revealer().get_reveal_child());

  // The line ignores a point within the remove button; otherwise removing a callout would also
  // expand or collapse its row.
  clickLineAt(quotation, quotation.removeButton());
  EXPECT_EQ(toggles, 0);
  clickLineAt(quotation, quotation.nameLabel());
  EXPECT_EQ(toggles, 1);
  // A click only reports the wish to toggle. The row opens when its owner answers with
  // setExpanded, as done by hand here.
  quotation.setExpanded(true);
  EXPECT_TRUE(quotation.revealer().get_reveal_child());
  EXPECT_EQ(quotation.revealer().get_transition_duration(), 150u);
  EXPECT_EQ(std::string(quotation.chevron().get_icon_name()),
            rendered::ui::symbolIconName("chevron.up"));
  // A built-in's editor has no prefix field.
  EXPECT_EQ(quotation.editor().prefixEntry(), nullptr);
  // Looking at rows and expanding them must not store anything.
  EXPECT_EQ(storeWrites_ + mappingWrites_, 0);
}

TEST_F(CalloutRowViewsTest, theRemoveButtonRemovesAtOnceWithoutExpanding) {
  int deletes = 0;
  int toggles = 0;
  CalloutSettingsRow& highlight =
      row(CalloutDefinition::highlight(),
          {.onToggleExpand = [&] { ++toggles; }, .onDelete = [&] { ++deletes; }});
  show();
  EXPECT_NE(dynamic_cast<Gtk::Image*>(highlight.removeButton().get_child()), nullptr);
  click(highlight.removeButton());
  // The callback has run by the time the signal emission returns, so there is no question to
  // answer and no main loop to wait for.
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(toggles, 0);
}

TEST_F(CalloutRowViewsTest, anExpandedCustomCalloutStoresAcceptedPrefixesAndEdits) {
  CalloutDefinition stored = idea();
  // A weight the bold chip does not itself store. Opening the editor must not quietly replace it,
  // which the write counters check below.
  stored.fontWeight = u"bold";
  store_.add(stored);
  CalloutSettingsRow& custom = row(stored, {}, true);
  show();
  CalloutInlineEditor& editor = custom.editor();
  ASSERT_NE(editor.prefixEntry(), nullptr);
  EXPECT_EQ(editor.prefixEntry()->get_text(), "");
  EXPECT_EQ(storeWrites_ + mappingWrites_, 0);  // expanding a "bold" callout writes nothing

  editor.prefixEntry()->set_text("?");
  EXPECT_EQ(mapping_.calloutPrefix(u"idea"), u"?");
  EXPECT_EQ(custom.prefixLabel().get_text(), "?");
  EXPECT_FALSE(editor.prefixEntry()->has_css_class("kestrow-error"));
  // "!" is the highlight's prefix, so it is outlined and the accepted "?" stays stored.
  editor.prefixEntry()->set_text("!");
  EXPECT_TRUE(editor.prefixEntry()->has_css_class("kestrow-error"));
  editor.prefixEntry()->set_text("?x");
  EXPECT_EQ(editor.prefixEntry()->get_text(), "?x");
  EXPECT_TRUE(editor.prefixEntry()->has_css_class("kestrow-error"));
  EXPECT_EQ(mapping_.calloutPrefix(u"idea"), u"?");
  // Just the first "?" was written; neither "!" nor "?x" reached the mapping.
  EXPECT_EQ(mappingWrites_, 1);
  // Collapsing and expanding loads the field from the mapping again, which drops the refused "?x"
  // together with its outline.
  custom.setExpanded(false);
  custom.setExpanded(true);
  EXPECT_EQ(editor.prefixEntry()->get_text(), "?");
  EXPECT_FALSE(editor.prefixEntry()->has_css_class("kestrow-error"));

  // Emptying the name keeps the stored one, shown as placeholder and in the preview.
  editor.nameEntry().set_text("");
  EXPECT_EQ(store_.definitionForId(u"idea")->name, u"Idea");
  EXPECT_EQ(editor.nameEntry().get_placeholder_text(), "Idea");
  EXPECT_EQ(editor.previewName().get_text(), "Idea");
  // The percent sign and the "@" have to arrive in the label and the tooltip as typed, not be
  // taken for a placeholder in a format text.
  editor.nameEntry().set_text("50%@ off");
  EXPECT_EQ(store_.definitionForId(u"idea")->name, u"50%@ off");
  EXPECT_EQ(custom.nameLabel().get_text(), "50%@ off");
  EXPECT_EQ(custom.removeButton().get_tooltip_text(), "Remove 50%@ off");

  // The callout began as "bold", which does not light the chip. The first click stores "medium"
  // and the second "regular", so the chip switches between these two.
  EXPECT_FALSE(editor.boldChip().has_css_class("kestrow-on"));
  click(editor.boldChip());
  EXPECT_EQ(store_.definitionForId(u"idea")->fontWeight, u"medium");
  EXPECT_TRUE(editor.boldChip().has_css_class("kestrow-on"));
  EXPECT_TRUE(editor.previewBody().has_css_class("kestrow-on"));
  click(editor.boldChip());
  EXPECT_EQ(store_.definitionForId(u"idea")->fontWeight, u"regular");
  click(editor.italicChip());
  EXPECT_TRUE(store_.definitionForId(u"idea")->isItalic);
  EXPECT_TRUE(editor.previewBody().has_css_class("kestrow-italic"));

  // Cells and swatches count from zero in the order the editor offers them, so reordering the
  // choices changes which name these clicks store.
  click(*editor.iconCells().at(18));  // "tag.fill"
  EXPECT_EQ(store_.definitionForId(u"idea")->icon, u"tag.fill");
  EXPECT_EQ(editor.selectedIcon(), 18u);
  EXPECT_EQ(std::string(custom.icon().get_icon_name()), rendered::ui::symbolIconName("tag.fill"));
  click(*editor.swatches().at(2));  // "red"
  EXPECT_EQ(store_.definitionForId(u"idea")->paletteColorId, u"red");
  EXPECT_TRUE(hasPalette(editor.preview(), "red"));
  // The collapsed line takes the new colour along with the preview, without the row being built
  // again.
  EXPECT_TRUE(hasPalette(custom.prefixLabel(), "red"));
}

TEST_F(CalloutRowViewsTest, theBuiltInHighlightsNameCanBeEmptied) {
  CalloutSettingsRow& highlight = row(CalloutDefinition::highlight(), {}, true);
  show();
  highlight.editor().nameEntry().set_text("Warning");
  EXPECT_EQ(highlight.nameLabel().get_text(), "Warning");
  // Unlike a custom callout, whose stored name survives an emptied field, the built-in stores the
  // empty name and its line falls back to "Important".
  highlight.editor().nameEntry().set_text("");
  EXPECT_EQ(store_.definitionForId(u"highlight")->name, u"");
  EXPECT_EQ(highlight.nameLabel().get_text(), "Important");
}

TEST_F(CalloutRowViewsTest, coloursAndIconsOutsideTheChoicesFallBackWithoutAMark) {
  CalloutInlineEditor editor(false, {}, themes::Theme::fallback());
  struct Case {
    const char16_t* color;
    const char* shown;
    std::optional<std::size_t> swatch;
  };
  // A colour without a swatch of its own is painted yellow and marks no swatch, so the user does
  // not see a choice that was not made. "teal" has one, at index 6.
  const Case cases[] = {{u"amber", "yellow", std::nullopt},
                        {u"nosuch", "yellow", std::nullopt},
                        {u"teal", "teal", 6u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.color));
    editor.show({.name = u"",
                 .icon = u"flame",
                 .color = c.color,
                 .bold = false,
                 .italic = false,
                 .prefix = u""},
                false, u"Name");
    EXPECT_TRUE(hasPalette(editor.preview(), c.shown));
    EXPECT_TRUE(hasPalette(editor.previewName(), c.shown));
    EXPECT_EQ(editor.selectedSwatch(), c.swatch);
    // "flame" is not among the icon choices, so no cell is marked, yet the preview still draws
    // that icon.
    EXPECT_FALSE(editor.selectedIcon().has_value());
    EXPECT_EQ(std::string(editor.previewIcon().get_icon_name()),
              rendered::ui::symbolIconName("flame"));
    // The name given is empty, so the preview shows the fallback passed as the last argument.
    EXPECT_EQ(editor.previewName().get_text(), "Name");
  }

  // The preview's tint: 0.1 on a light theme, 0.08 on a dark one.
  themes::Theme light = themes::Theme::fallback();
  light.isDark = false;
  themes::Theme dark = light;
  dark.isDark = true;
  const auto previewRule = [](const std::string& sheet) {
    const std::string key = ".kestrow-callout-preview.kestrow-palette-yellow { background-color: ";
    const std::size_t at = sheet.find(key);
    EXPECT_NE(at, std::string::npos);
    // Cuts out the value between the key and the next semicolon. The key contains no semicolon, so
    // the search may start at the key itself: with a key of 70 characters at 100 and the semicolon
    // at 195, the value starts at 170 and is 25 long.
    return sheet.substr(at + key.size(), sheet.find(';', at) - at - key.size());
  };
  // Compares just the end of the colour, so the test holds whatever yellow the theme uses, but the
  // opacity must be written with three decimals.
  EXPECT_TRUE(previewRule(calloutRowStyleSheet(light)).ends_with(", 0.100)"))
      << previewRule(calloutRowStyleSheet(light));
  EXPECT_TRUE(previewRule(calloutRowStyleSheet(dark)).ends_with(", 0.080)"))
      << previewRule(calloutRowStyleSheet(dark));
}

TEST_F(CalloutRowViewsTest, theDraftRowAddsOnlyACompleteCallout) {
  int cancels = 0;
  int adds = 0;
  // The draft starts from a definition made for the current store, and the icon and colour checked
  // below come from it. Nothing is in the store or the mapping until Add is clicked.
  CalloutDraftRow draft(
      newCalloutDraft(store_), storeBinding(), mappingBinding(), [&] { ++cancels; },
      [&] { ++adds; }, themes::Theme::fallback());
  column_.append(draft);
  show();
  CalloutInlineEditor& editor = draft.editor();
  EXPECT_EQ(draft.title().get_text(), "New Callout");
  EXPECT_EQ(editor.nameEntry().get_placeholder_text(), "Name");
  EXPECT_EQ(editor.previewName().get_text(), "Name");
  EXPECT_EQ(editor.selectedIcon(), 6u);    // "star.fill"
  EXPECT_EQ(editor.selectedSwatch(), 5u);  // "blue"
  EXPECT_FALSE(draft.addButton().get_sensitive());

  editor.nameEntry().set_text(" ");
  EXPECT_FALSE(draft.addButton().get_sensitive());
  editor.prefixEntry()->set_text("!");
  EXPECT_FALSE(draft.addButton().get_sensitive());
  EXPECT_TRUE(editor.prefixEntry()->has_css_class("kestrow-error"));
  // The earlier "!" belongs to the highlight and kept Add off; a free character clears the outline
  // and lets Add come on.
  editor.prefixEntry()->set_text("?");
  EXPECT_TRUE(draft.addButton().get_sensitive());
  EXPECT_EQ(storeWrites_ + mappingWrites_, 0);

  // Cancelling only reports to the owner. The row itself stays usable, which lets the same draft
  // be completed and added below.
  click(draft.cancelButton());
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(storeWrites_ + mappingWrites_, 0);

  editor.nameEntry().set_text("Idea");
  click(draft.addButton());
  EXPECT_EQ(adds, 1);
  // The id comes with the draft, so it is read from the controller. The definition and the prefix
  // must be stored under this same id, or the new callout would have no prefix.
  const kf::Text id = draft.controller().draft().id;
  ASSERT_TRUE(store_.definitionForId(id).has_value());
  EXPECT_EQ(store_.definitionForId(id)->name, u"Idea");
  EXPECT_EQ(mapping_.calloutPrefix(id), u"?");
}

// Every symbol the program names resolves to an icon the toolkit finds: the desktop theme's
// or one of our own.
TEST_F(CalloutRowViewsTest, everySymbolNameUsedHasAnIcon) {
  // Names that the scan below is not relied on to find: a few fixed ones, the callout icon choices
  // and the symbols of the settings tabs.
  std::set<std::string> used{"xmark", "chevron.up", "chevron.down", "plus.circle"};
  for (std::string_view name : calloutIconChoices()) used.emplace(name);
  for (SettingsTab tab : allSettingsTabs()) used.emplace(symbolName(tab));
  // The group runs to the last closing parenthesis before a semicolon, so both names are found in
  // symbolIconName(open ? "chevron.up" : "chevron.down"). Matching goes line by line, so a name
  // counts when it stands on the line of the call.
  const auto call = kf::Regex::compile(u"symbolIconName\\(([^;]*)\\)");
  // Takes lower-case names with optional dotted parts. The inner group leaves out the quotes, so
  // "chevron.up" yields chevron.up.
  const auto literal = kf::Regex::compile(u"\"([a-z0-9]+(\\.[a-z0-9]+)*)\"");
  ASSERT_TRUE(call && literal);
  // Converts a match's range to a piece of the text. Group 1 takes part in each match of either
  // pattern, so its range is present.
  const auto groupText = [](const kf::Text& text, kf::Range range) {
    return text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
  };
  for (const auto& file : std::filesystem::recursive_directory_iterator(
           std::filesystem::path(KESTROW_SOURCE_DIR) / "app")) {
    if (file.path().extension() != ".cpp") continue;
    std::ifstream in(file.path());
    std::string line;
    while (std::getline(in, line)) {
      const kf::Text text = kf::toUtf16(line);
      for (const kf::RegexMatch& found : call->allMatches(text)) {
        const kf::Text arguments = groupText(text, found.group(1));
        for (const kf::RegexMatch& name : literal->allMatches(arguments)) {
          used.insert(kf::toUtf8(groupText(arguments, name.group(1))));
        }
      }
    }
  }
  const std::vector<std::string_view> known = rendered::ui::knownSymbolNames();
  const std::set<std::string_view> knownSet(known.begin(), known.end());
  // The check runs in two steps: a name in use must be in the symbol table, and then each name in
  // the table must lead to an icon the theme has. Together they cover the way from a call to a
  // picture.
  for (const std::string& name : used) {
    EXPECT_TRUE(knownSet.contains(name)) << name << " has no entry in the symbol table";
  }
  // Needs the default display, which the suite's gtk_init has opened.
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  for (std::string_view name : known) {
    const std::string icon = rendered::ui::symbolIconName(name);
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, icon.c_str())) << name << " → " << icon;
  }
}

}  // namespace
}  // namespace kestrow::settings::ui
