/*
 * Builds a preview card, feeds it data with showData and reads back what its widgets show.
 * labels() flattens the widget tree into a map keyed by widget name, so the tests compare names
 * and texts instead of the card's layout. Opening the card goes through a navigation handler that
 * is not tied to one card, which is why the fixture clears it after each test.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>

#include "app/notepreview/ui/NotePreviewCard.h"
#include "app/rendered/rows/RowServices.h"

namespace kestrow::notepreview::ui {
namespace {

// The texts of the card's labels by widget name, and the names of its images.
std::map<std::string, std::string> labels(Gtk::Widget& root) {
  std::map<std::string, std::string> found;
  std::vector<Gtk::Widget*> pending{&root};
  while (!pending.empty()) {
    // The stack yields the last child first, so when two sibling branches hold the same name the
    // earlier one is written last and wins.
    Gtk::Widget* widget = pending.back();
    pending.pop_back();
    if (auto* label = dynamic_cast<Gtk::Label*>(widget)) {
      found[label->get_name()] = label->get_text();
    } else if (GTK_IS_IMAGE(widget->gobj())) {
      found["icon"] = widget->get_name();
    }
    for (Gtk::Widget* child = widget->get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
      pending.push_back(child);
    }
  }
  return found;
}

class NotePreviewCardTest : public ::testing::Test {
 protected:
  // GTK and the gtkmm type wrappers have to be up before the first widget is constructed.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
  // One test's handler captures a local vector by reference; left in place it would refer to a
  // dead object.
  void TearDown() override { rendered::setInAppNavigationHandler({}); }
};

TEST_F(NotePreviewCardTest, ALinkIntoAnotherNoteShowsItsHeadingAndExcerpt) {
  NotePreviewCard card(u"Trips/Plan", kf::Text(u"goals"),
                       {.currentNoteVaultPath = kf::Text(u"Home")});
  // While loading: the raw fragment on the heading line.
  EXPECT_EQ(labels(card)["notePreviewHeading"], "goals");
  card.showData(NotePreviewData::make(u"Trips/Plan",
                                      formatting::AttributedText(u"\u2610\u00A0pack", {}),
                                      kf::Text(u"Goals"), true));
  auto shown = labels(card);
  EXPECT_EQ(shown["icon"], "number");
  EXPECT_EQ(shown["notePreviewTitle"], "Plan");
  EXPECT_EQ(shown["notePreviewHeading"], "Goals");
  EXPECT_EQ(shown["notePreviewExcerpt"], "\u2610\u00A0pack");
  // Asked with contains(), since [] would insert an empty text for a label that isn't there.
  EXPECT_FALSE(shown.contains("notePreviewFolder"));
}

TEST_F(NotePreviewCardTest, APlainLinkShowsTheFolderAndAMissingNoteAsksToBeMade) {
  NotePreviewCard card(u"Trips/Plan", std::nullopt, {});
  card.showData(NotePreviewData::make(u"Trips/Plan", std::nullopt, std::nullopt, true));
  auto shown = labels(card);
  EXPECT_EQ(shown["icon"], "doc.text");
  EXPECT_EQ(shown["notePreviewFolder"], "Trips");

  std::vector<automation::InAppLinkAction> requests;
  rendered::setInAppNavigationHandler(
      [&requests](const automation::InAppLinkAction& request) { requests.push_back(request); });
  // Same path, but the last argument now says that the note doesn't exist.
  card.showData(NotePreviewData::make(u"Trips/Plan", std::nullopt, std::nullopt, false));
  shown = labels(card);
  EXPECT_EQ(shown["notePreviewMissing"], "Missing note");
  EXPECT_FALSE(shown.contains("notePreviewFolder"));
  card.model().open();
  ASSERT_EQ(requests.size(), 1U);
  // The request carries the whole vault path, folder included, not just the title "Plan".
  EXPECT_EQ(requests[0],
            (automation::InAppLinkAction{automation::InAppLinkAction::CreateNote{"Trips/Plan"}}));
}

TEST_F(NotePreviewCardTest, ALinkIntoTheCurrentNoteIsTitledByItsHeading) {
  // The link's target equals the current note's path, so the heading moves up into the title and
  // its own line disappears.
  NotePreviewCard card(u"Home", kf::Text(u"Goals"), {.currentNoteVaultPath = kf::Text(u"Home")});
  card.showData(NotePreviewData::make(u"Home", std::nullopt, kf::Text(u"Goals"), true));
  auto shown = labels(card);
  EXPECT_EQ(shown["icon"], "number");
  EXPECT_EQ(shown["notePreviewTitle"], "Goals");
  EXPECT_FALSE(shown.contains("notePreviewHeading"));
}

}  // namespace
}  // namespace kestrow::notepreview::ui
