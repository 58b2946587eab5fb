#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "app/notelist/NoteListViewModel.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/notelist/browser/ui/NoteBrowserView.h"
#include "app/notelist/browser/ui/NoteRowView.h"
#include "platform/base/Observable.h"

namespace kestrow::notelist::browser::ui {
namespace {

class BrowserWidgets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
};

std::vector<std::string> labelsIn(Gtk::Widget& box) {
  std::vector<std::string> texts;
  for (Gtk::Widget* child = box.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) texts.push_back(label->get_text());
  }
  return texts;
}

TEST_F(BrowserWidgets, aRowShowsItsMarkersChipsAndCounts) {
  NoteRowView row;
  row.show({.title = u"Plan",
            .searchSnippet = u"Planning the plan",
            .searchMatchCount = 2,
            .searchQuery = u"plan",
            .tags = {u"a", u"b", u"c", u"d", u"e"},
            .status = u"Done",
            .priority = markup::MetadataPriority::p1,
            .hasDevicePin = true},
           themes::Theme{}, std::nullopt);
  EXPECT_EQ(row.title().get_text(), "Plan");
  EXPECT_TRUE(row.title().get_visible());
  EXPECT_FALSE(row.renameField().get_visible());
  EXPECT_EQ(labelsIn(row.tags()), (std::vector<std::string>{"a", "b", "c", "+2"}));
  EXPECT_EQ(row.snippet().get_text(), "Planning the plan");
  EXPECT_EQ(row.matchCount().get_text(), " \u00B7 2 matches");
  EXPECT_TRUE(row.statusDot().get_visible());
  EXPECT_EQ(row.statusDot().get_tooltip_text(), "Status: Done");
  EXPECT_EQ(row.priorityFlag().get_tooltip_text(), "Priority: P1");
  EXPECT_TRUE(row.pinGlyph().get_visible());

  row.show({.title = u"Plan",
            .tags = {u"a", u"b", u"c"},
            .hasDevicePin = true,
            .suppressPinGlyph = true},
           themes::Theme{}, std::nullopt);
  EXPECT_EQ(labelsIn(row.tags()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(row.statusDot().get_visible());
  EXPECT_FALSE(row.priorityFlag().get_visible());
  EXPECT_FALSE(row.pinGlyph().get_visible());
  EXPECT_FALSE(row.matchCount().get_visible());
}

TEST_F(BrowserWidgets, theRenameFieldCommitsOnReturnAndEnterAndCancelsOnEscape) {
  NoteRowView row;
  int commits = 0;
  int cancels = 0;
  kf::Text edited;
  row.show({.title = u"Plan"}, themes::Theme{},
           InlineRenameBinding{.text = u"Plan",
                               .textChanged = [&](const kf::Text& text) { edited = text; },
                               .onCommit = [&] { ++commits; },
                               .onCancel = [&] { ++cancels; }});
  EXPECT_FALSE(row.title().get_visible());
  EXPECT_TRUE(row.renameField().get_visible());
  EXPECT_EQ(row.renameField().get_text(), "Plan");
  // Filling the field is not an edit.
  EXPECT_TRUE(edited.empty());
  row.renameField().set_text("Plans");
  EXPECT_EQ(edited, u"Plans");
  EXPECT_TRUE(row.renameKeyPressed(GDK_KEY_Return));
  EXPECT_TRUE(row.renameKeyPressed(GDK_KEY_KP_Enter));
  EXPECT_FALSE(row.renameKeyPressed(GDK_KEY_a));
  EXPECT_TRUE(row.renameKeyPressed(GDK_KEY_Escape));
  EXPECT_EQ(commits, 2);
  EXPECT_EQ(cancels, 1);
}

TEST_F(BrowserWidgets, anEmptyListShowsItsCountAndEmptyState) {
  NoteListViewModel list;
  kf::Property<std::optional<kf::Text>> highlighted;
  NoteBrowserModel model({.viewModel = &list, .highlightedVaultPath = &highlighted});
  NoteBrowserView view(model, themes::Theme{});
  EXPECT_EQ(view.countLabel().get_text(), "0 notes");
  EXPECT_TRUE(view.emptyState().get_visible());
  EXPECT_EQ(view.emptyTitle().get_text(), "No notes yet");
  EXPECT_FALSE(view.mediaButton().get_sensitive());
}

}  // namespace
}  // namespace kestrow::notelist::browser::ui
